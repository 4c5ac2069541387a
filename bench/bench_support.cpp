// The headless program around a benchmark loop, and the recorded descent frames.
#include "bench/bench_support.h"

#include "game/descent.h"
#include "platform/headless_platform.h"
#include "runtime/program.h"
#include "runtime/screen.h"

namespace {
benchmark::State* g_state = nullptr;
void (*g_body)(benchmark::State&) = nullptr;

void program_main() {
    set_screen_mode();
    g_body(*g_state);
}
}  // namespace

void run_in_program(benchmark::State& state, void (*body)(benchmark::State&)) {
    HeadlessPlatform platform(HeadlessSetup{});
    g_state = &state;
    g_body = body;
    run_program(platform, program_main);
    g_state = nullptr;
    g_body = nullptr;
}

const std::vector<KeptFrame>& descent_frames() {
    static const std::vector<KeptFrame> frames = [] {
        std::vector<KeptFrame> kept;
        HeadlessPlatform platform(HeadlessSetup{});
        platform.on_present = [&kept](const Frame& frame) {
            // The descent's frames: after the title act, under the sky, before the crash.
            if (current_descent_state() == nullptr || frame.rgb[0] != 0x0000FF) return;
            kept.push_back({std::vector<ColorIndex>(
                                frame.pixels, frame.pixels + kScreenWidthPx * kScreenHeightPx),
                            frame.rgb});
        };
        run_program(platform, play_plummet);
        return kept;
    }();
    return frames;
}
