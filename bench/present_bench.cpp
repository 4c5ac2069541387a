// Benchmarks of presenting: turning the 640 x 350 indices and the palette into 32-bit pixels,
// at the screen's size and scaled into windows of 640 x 480 and 1280 x 960, whole and as the
// changes from one descent frame to the next.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "platform/scaling/scaled_frame_writer.h"

namespace {

void BM_ExpandFrame(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    std::vector<uint32_t> out(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
    size_t i = 0;
    for (auto _ : state) {
        expand_frame(frames[i].frame(), PixelOrder::xrgb8888, out.data(), kScreenWidthPx);
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
}
BENCHMARK(BM_ExpandFrame)->Name("present/expand_640x350")->Unit(benchmark::kMicrosecond);

// A whole frame into a window-sized picture, as after a resize.
void BM_ScaledWhole(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    const int width_px = static_cast<int>(state.range(0));
    const int height_px = static_cast<int>(state.range(1));
    std::vector<uint32_t> out(static_cast<size_t>(width_px) * height_px);
    ScaledFrameWriter writer;
    writer.set_picture_size(width_px, height_px);
    size_t i = 0;
    for (auto _ : state) {
        writer.invalidate();
        benchmark::DoNotOptimize(
            writer.write(frames[i].frame(), PixelOrder::xrgb8888, out.data(), width_px));
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
}
BENCHMARK(BM_ScaledWhole)
    ->Name("present/scaled_whole")
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Unit(benchmark::kMicrosecond);

// Each descent frame after the one before it, as a run presents them.
void BM_ScaledDescent(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    const int width_px = static_cast<int>(state.range(0));
    const int height_px = static_cast<int>(state.range(1));
    std::vector<uint32_t> out(static_cast<size_t>(width_px) * height_px);
    ScaledFrameWriter writer;
    writer.set_picture_size(width_px, height_px);
    size_t i = 0;
    double changed_px = 0;
    for (auto _ : state) {
        const std::vector<PixelRect>& changed =
            writer.write(frames[i].frame(), PixelOrder::xrgb8888, out.data(), width_px);
        for (const PixelRect& r : changed)
            changed_px += static_cast<double>(r.width_px) * r.height_px;
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
    // The share of the picture that the rectangles sent to the display cover.
    state.counters["sent"] =
        benchmark::Counter(changed_px / (static_cast<double>(width_px) * height_px),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScaledDescent)
    ->Name("present/scaled_descent")
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
