#include "tests/test_support.h"

#include "runtime/font.h"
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
