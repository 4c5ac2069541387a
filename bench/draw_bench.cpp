// Benchmarks of plummet's drawing: a whole descent frame's picture, the title picture, a landing
// step, and each raster operation alone on a screen-sized canvas.
#include <benchmark/benchmark.h>

#include <array>

#include "bench/bench_support.h"
#include "game/descent.h"
#include "game/landing.h"
#include "game/title.h"
#include "runtime/raster.h"
#include "runtime/screen.h"

namespace {

// A frame in the middle of a descent with everything on the screen: the open canopy, both
// obstacles and both clouds.
DescentState busy_descent() {
    DescentState s;
    s.altitude = 9050;
    s.fall_period = 2;
    s.canopy_open = true;
    s.open_timer = 3;
    s.canopies_left = 2;
    s.cloud_1 = {180, 120};
    s.cloud_2 = {420, 260};
    s.obstacle_a = {160, 220, true};
    s.obstacle_b = {500, 60, true};
    return s;
}

void descent_drawing(benchmark::State& state) {
    set_colors(7, 9);
    const DescentState s = busy_descent();
    for (auto _ : state) {
        draw_descent_figures(s);
        draw_descent_clouds(s);
        benchmark::ClobberMemory();
        clear_screen();
        benchmark::ClobberMemory();
    }
}

void BM_DescentFrameDrawing(benchmark::State& state) {
    run_in_program(state, descent_drawing);
}
BENCHMARK(BM_DescentFrameDrawing)->Unit(benchmark::kMicrosecond);

// The whole frame as the game runs it on the headless platform, whose pause takes no real time:
// the drawing, the rolls, the key poll and the updates.
void descent_whole_frame(benchmark::State& state) {
    set_colors(7, 9);
    const DescentState start = busy_descent();
    for (auto _ : state) {
        DescentState s = start;
        descent_frame(s);
        benchmark::DoNotOptimize(s);
    }
}

void BM_DescentFrameWhole(benchmark::State& state) {
    run_in_program(state, descent_whole_frame);
}
BENCHMARK(BM_DescentFrameWhole)->Unit(benchmark::kMicrosecond);

void title_picture(benchmark::State& state) {
    for (auto _ : state) {
        fill_box(0, 0, 640, 350, 15);
        draw_title_picture();
        benchmark::ClobberMemory();
    }
}

void BM_TitlePicture(benchmark::State& state) {
    run_in_program(state, title_picture);
}
BENCHMARK(BM_TitlePicture)->Unit(benchmark::kMicrosecond);

// One step of the landing animation half-way down: the figures, then their erasing.
void landing_step(benchmark::State& state) {
    set_colors(0, 9);
    fill_box(0, 250, 640, 350, 2);
    constexpr int16_t kLandingY = 100;
    for (auto _ : state) {
        draw_landing_figures(kLandingY);
        erase_landing_figures(kLandingY);
        benchmark::ClobberMemory();
    }
}

void BM_LandingStep(benchmark::State& state) {
    run_in_program(state, landing_step);
}
BENCHMARK(BM_LandingStep)->Unit(benchmark::kMicrosecond);

// ---- The raster operations alone ----

struct ScreenCanvas {
    std::array<ColorIndex, kScreenWidthPx * kScreenHeightPx> pixels{};
    Canvas canvas() { return Canvas{pixels.data(), kScreenWidthPx, kScreenHeightPx}; }
};

void BM_Circle30(benchmark::State& state) {
    ScreenCanvas screen;
    for (auto _ : state) {
        raster_ellipse(screen.canvas(), 320, 175, 30, 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Circle30)->Name("circle_r30/plummet");

void BM_FullScreenFill(benchmark::State& state) {
    ScreenCanvas screen;
    for (auto _ : state) {
        raster_box(screen.canvas(), 0, 0, kScreenWidthPx - 1, kScreenHeightPx - 1, 9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullScreenFill)->Name("fill_screen/plummet");

// From above the top left to below the bottom right: clipped at both ends, 640 pixels drawn.
void BM_LongClippedLine(benchmark::State& state) {
    ScreenCanvas screen;
    for (auto _ : state) {
        raster_line(screen.canvas(), -200, -100, 900, 500, 14);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LongClippedLine)->Name("line_clipped/plummet");

// The outline of a radius-200 disc and its paint from the centre, in alternating colours so
// that every paint fills the whole inside again (about 85,000 pixels).
void BM_PaintDisc200(benchmark::State& state) {
    ScreenCanvas screen;
    std::array<FillRun, 512> queue{};
    ColorIndex color = 1;
    for (auto _ : state) {
        color = color == 1 ? 2 : 1;
        raster_ellipse(screen.canvas(), 320, 175, 200, color);
        benchmark::DoNotOptimize(raster_paint(screen.canvas(), 320, 175, color, queue));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintDisc200)->Name("paint_disc_r200")->Unit(benchmark::kMicrosecond);

void BM_Circle200(benchmark::State& state) {
    ScreenCanvas screen;
    for (auto _ : state) {
        raster_ellipse(screen.canvas(), 320, 175, 200, 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Circle200)->Name("circle_r200/plummet");

}  // namespace
