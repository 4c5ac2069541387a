#include "tests/test_support.h"

#include "game/title.h"
#include "runtime/font.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"

namespace {
struct ActiveRun {
    std::function<void()> body;
    std::function<void(const WaitRecord&)> on_wait;
    HeadlessPlatform* platform = nullptr;
    RunResult* result = nullptr;
};
ActiveRun* g_active = nullptr;

void observe(void*, WaitKind kind, double count) {
    const WaitRecord record{kind, count, g_active->platform->now_ns(), screen_state().palette[0]};
    g_active->result->waits.push_back(record);
    if (g_active->on_wait) g_active->on_wait(record);
}

void trampoline() {
    g_active->body();
}
}  // namespace

RunResult run_headless(HeadlessPlatform& platform, std::function<void()> body,
                       std::function<void(const WaitRecord&)> on_wait) {
    RunResult result;
    ActiveRun run{std::move(body), std::move(on_wait), &platform, &result};
    g_active = &run;
    set_wait_observer(observe, nullptr);
    result.exit_status = run_program(platform, trampoline);
    set_wait_observer(nullptr, nullptr);
    g_active = nullptr;
    return result;
}

std::string text_on_row(const ScreenState& screen, int row, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        char found = '?';
        for (int c = 32; c < 127 && found == '?'; ++c) {
            bool same = true;
            for (int y = 0; y < kCellHeightPx && same; ++y) {
                for (int x = 0; x < kCellWidthPx && same; ++x) {
                    const int px = (column - 1) * kCellWidthPx + x;
                    const int py = (row - 1) * kCellHeightPx + y;
                    const bool on = (kGlyphRows[c][y] >> (7 - x)) & 1;
                    same = screen.pixels[py * kScreenWidthPx + px] == (on ? screen.foreground : 0);
                }
            }
            if (same) found = static_cast<char>(c);
        }
        text += found;
    }
    return text;
}

std::string invariant_violations(const DescentState& s) {
    std::string v;
    auto check = [&](bool ok, const char* what) {
        if (!ok) v += std::string(what) + "; ";
    };
    check(s.jumper_x % 20 == 0 && s.jumper_x >= 20 && s.jumper_x <= 620, "jumper_x");
    check(s.jumper_y == 150, "jumper_y");
    check(s.altitude % 50 == 0 && s.altitude >= 50 && s.altitude <= 15000, "altitude");
    check(s.fall_period >= -1 && s.fall_period <= 4, "fall_period");
    check(s.frame_count >= 0 && s.frame_count <= 3, "frame_count");
    check(s.open_timer >= 0 && s.open_timer <= 9, "open_timer");
    check(s.fall_period != 4 || s.open_timer == 0, "open_timer at period 4");
    check(s.canopies_left >= 0 && s.canopies_left <= 2, "canopies_left");
    check(!s.canopy_open || s.canopies_left >= 1, "canopy_open");
    for (const Cloud* c : {&s.cloud_1, &s.cloud_2}) {
        check(c->y % 50 == 0 && c->y >= 50 && c->y <= 350, "cloud y");
        check(c->left_x >= 0 && c->left_x <= 600, "cloud left_x");
    }
    for (const Obstacle* o : {&s.obstacle_a, &s.obstacle_b}) {
        if (o->active) {
            check(o->x >= 0 && o->x <= 640 && o->y >= 0 && o->y <= 350, "active obstacle");
        } else {
            check(o->x == -100 && o->y == -100, "inactive obstacle");
        }
    }
    return v;
}

WholeRun play_whole_run(HeadlessSetup setup) {
    HeadlessPlatform platform(std::move(setup));
    WholeRun run;
    bool in_descent = false;
    const RunResult result = run_headless(
        platform,
        [&] {
            play_title();
            DescentState state;
            set_screen_mode();
            clear_screen();
            set_colors(7, 9);
            in_descent = true;
            for (;;) {
                if (const std::string broken = invariant_violations(state);
                    run.violation.empty() && !broken.empty()) {
                    run.violation =
                        "frame " + std::to_string(run.frames + 1) + " starts with " + broken;
                }
                if (++run.frames > kMaxDescentFrames) end_program();
                descent_frame(state);
            }
        },
        [&](const WaitRecord& wait) {
            run.queue_over_bound |= key_queue_length() > kKeyQueueCapacity;
            if (!in_descent || wait.kind == WaitKind::end) return;
            run.wait_after_crash |= run.ending == WholeRunEnding::crash;
            if (wait.kind == WaitKind::sleep) run.ending = WholeRunEnding::crash;
            if (wait.kind == WaitKind::pause && wait.count == 200000)
                run.ending = WholeRunEnding::landing;
            if (wait.kind == WaitKind::pause && wait.count == 3000) ++run.landing_steps;
        });
    run.reached_end = !result.waits.empty() && result.waits.back().kind == WaitKind::end;
    run.display_left_open = platform.display_open();
    run.exit_status = result.exit_status;
    return run;
}
