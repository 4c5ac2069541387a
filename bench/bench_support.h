// Shared pieces of the benchmarks: running a benchmark's loop inside a headless program, so
// that the drawing services have their screen, and the frames of a whole headless run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "runtime/frame.h"

// Runs body(state) as the main procedure of a program on the headless platform, after the
// screen mode is set; the services draw on the program's screen as in a real run.
void run_in_program(benchmark::State& state, const std::function<void(benchmark::State&)>& body);

// A presented frame kept with its own copy of the pixels and of the rows and columns the screen
// reported changed, so that the frames presented again in order tell a writer what a run tells it.
struct KeptFrame {
    std::vector<ColorIndex> pixels;
    std::array<uint32_t, 16> rgb{};
    uint64_t change = 0;
    std::array<uint64_t, kScreenHeightPx> row_changes{};
    std::array<RowColumns, kScreenHeightPx> row_columns{};
    Frame frame() const {
        return Frame{pixels.data(), rgb, change, row_changes.data(), row_columns.data()};
    }
};

// Every frame that a headless run with no key presents during its descent, in order.
const std::vector<KeptFrame>& descent_frames();
