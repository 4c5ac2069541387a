// Benchmarks of scaling the picture into a window by area weighting and by nearest neighbour,
// side by side: a whole frame, a changed tenth of it, and each descent frame after the one
// before as a run presents them, at the pictures of 640 x 480, 1920 x 1080 and 2560 x 1440
// outputs; and what following the screen's changed rows costs against comparing whole frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/scaling/scaled_frame_writer.h"

namespace {

struct Output {
    int width_px = 0;
    int height_px = 0;
};

// The outputs measured; the picture is their 4:3 letterbox.
constexpr Output kOutputs[] = {{640, 480}, {1920, 1080}, {2560, 1440}};

// A band of the screen's 350 rows, 35 high: a tenth of the picture.
constexpr int kTenthTopRow = 150;
constexpr int kTenthRows = kScreenHeightPx / 10;

const char* mode_name(ScaleMode mode) {
    return mode == ScaleMode::sharp ? "sharp" : "nearest";
}

struct Picture {
    PixelRect place;
    std::vector<uint32_t> pixels;
    ScaledFrameWriter writer;
    Picture(Output output, ScaleMode mode)
        : place(letterbox(output.width_px, output.height_px)),
          pixels(static_cast<size_t>(place.width_px) * place.height_px) {
        writer.set_scale(mode);
        writer.set_picture_size(place.width_px, place.height_px);
    }
    const std::vector<PixelRect>& write(const Frame& frame) {
        return writer.write(frame, PixelOrder::xrgb8888, pixels.data(), place.width_px);
    }
};

// A whole frame, as after a resize.
void scale_whole(benchmark::State& state, Output output, ScaleMode mode) {
    const std::vector<KeptFrame>& frames = descent_frames();
    Picture picture(output, mode);
    size_t i = 0;
    for (auto _ : state) {
        picture.writer.invalidate();
        benchmark::DoNotOptimize(picture.write(frames[i].frame()));
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
}

// Two frames that differ in a tenth of the rows, over the whole width, each told by the screen's
// row numbers, written one after the other.
void scale_tenth(benchmark::State& state, Output output, ScaleMode mode) {
    const KeptFrame& base = descent_frames()[40];
    KeptFrame other = base;
    for (int y = kTenthTopRow; y < kTenthTopRow + kTenthRows; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x) {
            ColorIndex& p = other.pixels[static_cast<size_t>(y * kScreenWidthPx + x)];
            p = static_cast<ColorIndex>((p + 1 + x / 8) % 16);
        }
    KeptFrame shown[2] = {base, other};
    for (KeptFrame& f : shown) {
        f.row_changes.fill(0);
        f.row_columns.fill(RowColumns{kAllColumns, 0, kAllColumns, 0});
    }
    Picture picture(output, mode);
    uint64_t change = 1;
    size_t i = 0;
    for (auto _ : state) {
        KeptFrame& next = shown[i];
        next.change = ++change;
        for (int y = kTenthTopRow; y < kTenthTopRow + kTenthRows; ++y)
            next.row_changes[static_cast<size_t>(y)] = next.change;
        benchmark::DoNotOptimize(picture.write(next.frame()));
        benchmark::ClobberMemory();
        i ^= 1;
    }
}

// Each descent frame of a no-key run after the one before, as the window presents them.
void scale_descent(benchmark::State& state, Output output, ScaleMode mode) {
    const std::vector<KeptFrame>& frames = descent_frames();
    Picture picture(output, mode);
    size_t i = 0;
    double sent_px = 0;
    for (auto _ : state) {
        for (const PixelRect& r : picture.write(frames[i].frame()))
            sent_px += static_cast<double>(r.width_px) * r.height_px;
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
    state.counters["sent"] = benchmark::Counter(
        sent_px / (static_cast<double>(picture.place.width_px) * picture.place.height_px),
        benchmark::Counter::kAvgIterations);
}

const bool kRegistered = [] {
    for (const ScaleMode mode : {ScaleMode::sharp, ScaleMode::nearest})
        for (const Output output : kOutputs) {
            const std::string size =
                std::to_string(output.width_px) + "x" + std::to_string(output.height_px);
            const std::string tail = std::string("/") + mode_name(mode) + "/" + size;
            benchmark::RegisterBenchmark(("scale/whole" + tail).c_str(), scale_whole, output, mode)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("scale/tenth" + tail).c_str(), scale_tenth, output, mode)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("scale/descent" + tail).c_str(), scale_descent, output,
                                         mode)
                ->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

// The rows a descent frame changed, and their columns, from the screen's row numbers.
void BM_FollowChangedRows(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    FrameChanges changes;
    size_t i = 0;
    double reported = 0;
    double reported_px = 0;
    for (auto _ : state) {
        const RowSpan rows = changes.follow(frames[i].frame());
        int changed = 0;
        int changed_px = 0;
        for (int y = rows.first_row; y < rows.end_row; ++y) {
            if (!changes.row_changed(y)) continue;
            ++changed;
            const ColumnSpan columns = changes.changed_columns(y);
            changed_px += columns.end_column - columns.first_column;
        }
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(changed_px);
        reported += changed;
        reported_px += changed_px;
        i = (i + 1) % frames.size();
    }
    // The rows reported as changed, of the 350, and the pixels in their columns, a frame.
    state.counters["rows"] = benchmark::Counter(reported, benchmark::Counter::kAvgIterations);
    state.counters["px"] = benchmark::Counter(reported_px, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FollowChangedRows)->Name("rows/follow")->Unit(benchmark::kNanosecond);

// What it stands for: a descent frame compared whole with a copy of the one before, and the copy
// brought up to date.
void BM_CompareWholeFrames(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    std::vector<ColorIndex> previous(frames[0].pixels);
    size_t i = 0;
    double differing = 0;
    for (auto _ : state) {
        const ColorIndex* pixels = frames[i].pixels.data();
        int changed = 0;
        for (int y = 0; y < kScreenHeightPx; ++y) {
            const size_t at = static_cast<size_t>(y) * kScreenWidthPx;
            if (std::memcmp(previous.data() + at, pixels + at, kScreenWidthPx) == 0) continue;
            std::memcpy(previous.data() + at, pixels + at, kScreenWidthPx);
            ++changed;
        }
        benchmark::DoNotOptimize(changed);
        benchmark::ClobberMemory();
        differing += changed;
        i = (i + 1) % frames.size();
    }
    // The rows that differ from the frame before, of the 350, a frame.
    state.counters["rows"] = benchmark::Counter(differing, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompareWholeFrames)->Name("rows/compare_whole")->Unit(benchmark::kNanosecond);

}  // namespace
