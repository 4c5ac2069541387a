// The window backend's timing trace: with PLUMMET_TRACE=FILE in the environment it notes the
// times of presents, redraws, key events and waits in memory and writes them to FILE when the
// display closes, for bench/measure_window.py. Without the variable nothing is noted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CLOCK_MONOTONIC in nanoseconds, the clock of every time in the trace.
int64_t monotonic_ns();

// CPU time of the whole process (all its threads), for the share spent inside SDL's calls.
int64_t process_cpu_ns();

class SdlTrace {
  public:
    enum class Kind : uint8_t { present, redraw, key_seen, key_queued, wait, path };

    // Reads the variable once; the trace is on when it names a file.
    void start();
    bool on() const { return on_; }
    void note(Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0) {
        if (on_) records_.push_back({kind, a, b, c, d, e});
    }
    // Writes the records, one line each, and turns the trace off: it is written once, when the
    // display closes.
    void write();

  private:
    struct Record {
        Kind kind = Kind::present;
        int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    };

    bool on_ = false;
    std::string path_;
    std::vector<Record> records_;
};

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
