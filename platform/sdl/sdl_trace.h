// The SDL window's timing trace (PLUMMET_TRACE=FILE, for bench/measure_window.py): the trace
// that the window backends share, with this backend's clocks and the time spent in SDL's calls.
#pragma once

#include <cstdint>

#include "platform/window_core/window_trace.h"

// CLOCK_MONOTONIC in nanoseconds, the clock of every time in the trace.
int64_t monotonic_ns();

// CPU time of the whole process (all its threads), for the share spent inside SDL's calls.
int64_t process_cpu_ns();

// The trace that the window backends share (platform/window_core/window_trace.h).
using SdlTrace = WindowTrace;

// Adds up the wall and CPU time spent inside SDL's display calls while tracing.
class DisplayTime {
  public:
    explicit DisplayTime(const SdlTrace& trace) : on_(trace.on()) {}
    template <typename Call>
    void measure(Call&& call) {
        if (!on_) {
            call();
            return;
        }
        const int64_t wall_ns = monotonic_ns();
        const int64_t cpu_ns = process_cpu_ns();
        call();
        wall_ns_ += monotonic_ns() - wall_ns;
        cpu_ns_ += process_cpu_ns() - cpu_ns;
    }
    int64_t wall_ns() const { return wall_ns_; }
    int64_t cpu_ns() const { return cpu_ns_; }

  private:
    bool on_ = false;
    int64_t wall_ns_ = 0;
    int64_t cpu_ns_ = 0;
};
