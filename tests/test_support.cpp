/*
 * Runs a procedure on the headless platform and reduces what happened to plain values that a test
 * can compare. run_headless copies each reported wait into its result and then passes it to the
 * caller's callback. play_whole_run builds on this: one checker hears of acts and descent frames
 * from the game and of waits through that callback, and it needs both because what a wait means
 * depends on the act started last. The remaining functions read keys, pixels, descent states and
 * recordings, and report through their return values instead of asserting.
 */
#include "tests/test_support.h"

#include <algorithm>

#include "app/observers.h"
#include "runtime/font.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"

namespace {
// Records every wait of a run with the colour its frame shows for attribute 0.
class WaitRecorder final : public RunObserver {
  public:
    WaitRecorder(RunResult& result, std::function<void(const WaitRecord&)> on_wait)
        : result_(result), on_wait_(std::move(on_wait)) {}

    void wait_started(const WaitStart& wait) override {
        const WaitRecord record{wait.kind, wait.count, wait.time_ns, wait.frame.rgb[0]};
        result_.waits.push_back(record);
        // The callback defaults to an empty std::function, and calling an empty one would throw.
        if (on_wait_) on_wait_(record);
    }

  private:
    RunResult& result_;
    std::function<void(const WaitRecord&)> on_wait_;
};
}  // namespace

std::optional<Text> queued_text(const KeyInput& input) {
    const TranslatedKey key = translate_key(input);
    if (key.queued == Queued::no) return std::nullopt;
    return key_text(key.event);
}

RunResult run_headless(HeadlessRun& run, std::function<void()> body,
                       std::function<void(const WaitRecord&)> on_wait, RunObserver* observer) {
    RunResult result;
    WaitRecorder recorder(result, std::move(on_wait));
    Observers observers;
    observers.add(&recorder);
    if (observer != nullptr) observers.add(observer);
    // The run reaches the recorder and the observer list by pointer, so both locals must outlive
    // this call.
    result.exit_status = run_program(run.platform, body, RunSetup{&observers, &run.script});
    return result;
}

std::string text_in_cells(const ColorIndex* pixels, int row, int columns, ColorIndex on,
                          ColorIndex off) {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        char found = '?';
        // Tries codes 32 to 126 and stops at the first glyph that agrees at every pixel; a cell
        // that none fits keeps the '?'.
        for (int c = 32; c < 127 && found == '?'; ++c) {
            bool same = true;
            for (int y = 0; y < kCellHeightPx && same; ++y) {
                for (int x = 0; x < kCellWidthPx && same; ++x) {
                    // Rows and columns count from 1: row 2, column 3 starts 2 cell widths across
                    // and 1 cell height down.
                    const int px = (column - 1) * kCellWidthPx + x;
                    const int py = (row - 1) * kCellHeightPx + y;
                    // Bit 7 of a glyph row is its leftmost pixel, so x = 0 shifts by 7 and x = 7
                    // by 0.
                    const bool lit = (kGlyphRows[c][y] >> (7 - x)) & 1;
                    same = pixels[py * kScreenWidthPx + px] == (lit ? on : off);
                }
            }
            if (same) found = static_cast<char>(c);
        }
        text += found;
    }
    return text;
}

std::string text_on_row(const ScreenState& screen, int row, int columns) {
    return text_in_cells(screen.pixels.data(), row, columns, screen.foreground, 0);
}

std::string invariant_violations(const DescentState& s) {
    std::string v;
    // Failures accumulate, so one state can report several names, as in "jumper_x; altitude; ".
    auto check = [&](bool ok, const char* what) {
        if (!ok) v += std::string(what) + "; ";
    };
    check(s.jumper_x % 20 == 0 && s.jumper_x >= 20 && s.jumper_x <= 620, "jumper_x");
    check(s.jumper_y == 150, "jumper_y");
    check(s.altitude % 50 == 0 && s.altitude >= 50 && s.altitude <= 15000, "altitude");
    check(s.fall_period >= -1 && s.fall_period <= 4, "fall_period");
    check(s.frame_count >= 0 && s.frame_count <= 3, "frame_count");
    check(s.open_timer >= 0 && s.open_timer <= 9, "open_timer");
    // Written as an implication: the timer must be 0 at period 4 and is not restricted here at
    // other periods.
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

namespace {
// Follows the real main program: checks the descent's invariants before every frame, stops a
// descent that runs past kMaxDescentFrames, and notes how the run ended.
class WholeRunChecker final : public PlayObserver {
  public:
    explicit WholeRunChecker(WholeRun& run) : run_(run) {}

    void act_started(Act act) override { act_ = act; }

    void descent_frame_starting(const DescentState& state) override {
        // Only the first broken frame is kept, since later ones may just follow from it. The count
        // rises below, hence the + 1: the first frame is reported as frame 1.
        if (const std::string broken = invariant_violations(state);
            run_.violation.empty() && !broken.empty()) {
            run_.violation = "frame " + std::to_string(run_.frames + 1) + " starts with " + broken;
        }
        // Frame 1200 still runs; the start of frame 1201 ends the program.
        if (++run_.frames > kMaxDescentFrames) end_program();
    }

    void wait_started(const WaitRecord& wait) {
        run_.queue_over_bound |= key_queue_length() > kKeyQueueCapacity;
        // The closing wait must not count as a second wait in the crash act, but its queue length
        // has already been checked above.
        if (wait.kind == WaitKind::end) return;
        if (act_ == Act::crash) {
            // Must come before the assignment below: the first crash wait finds the ending still
            // unset, and only a second finds it at crash.
            run_.wait_after_crash |= run_.ending == WholeRunEnding::crash;
            run_.ending = WholeRunEnding::crash;
        }
        if (act_ == Act::landing) {
            run_.ending = WholeRunEnding::landing;
            if (wait.kind == WaitKind::pause) ++run_.landing_pauses;
        }
    }

  private:
    WholeRun& run_;
    Act act_ = Act::title;
};
}  // namespace

WholeRun play_whole_run(HeadlessSetup setup) {
    HeadlessRun platform(std::move(setup));
    WholeRun run;
    WholeRunChecker checker(run);
    const RunResult result = run_headless(
        platform, [&checker] { play_plummet(&checker); },
        [&checker](const WaitRecord& wait) { checker.wait_started(wait); });
    run.reached_end = !result.waits.empty() && result.waits.back().kind == WaitKind::end;
    run.display_left_open = platform.display_open();
    run.exit_status = result.exit_status;
    return run;
}

std::string script_lines_of(const std::string& recording) {
    std::string lines;
    size_t at = 0;
    while (at < recording.size()) {
        // A last line without a newline makes find return npos, which is clamped to the last
        // character. For "a\nb" the ends are 1 and 2, giving "a\n" and "b".
        const size_t end = std::min(recording.find('\n', at), recording.size() - 1);
        const std::string_view line(recording.data() + at, end + 1 - at);
        if (!line.starts_with("#!")) lines += line;
        at = end + 1;
    }
    return lines;
}
