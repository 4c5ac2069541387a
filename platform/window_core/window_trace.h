// A window backend's timing trace, for the measuring scripts of bench/: with PLUMMET_TRACE=FILE
// in the environment the backend notes the times of its presents, redraws, key events and waits
// in memory, and they are written to FILE when the display closes, one line each. FILE must not
// exist yet: the trace never replaces or follows a link to a file that is there (it says so on
// standard error and notes nothing). Without the variable nothing is noted. The times are the
// backend's own monotonic nanoseconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A clock of nanoseconds: the system's monotonic clock as a backend reads it.
using RawClock = int64_t (*)();

// std::chrono::steady_clock in nanoseconds (CLOCK_MONOTONIC on Linux).
int64_t monotonic_ns();

// CPU time of the whole process (all its threads, user and kernel), in nanoseconds.
int64_t process_cpu_ns();

// Adds up the wall and CPU time spent inside a backend's display calls while tracing.
class DisplayTime {
  public:
    DisplayTime(bool on, RawClock clock) : on_(on), clock_(clock) {}
    template <typename Call>
    void measure(Call&& call) {
        if (!on_) {
            call();
            return;
        }
        const int64_t wall_ns = clock_();
        const int64_t cpu_ns = process_cpu_ns();
        call();
        wall_ns_ += clock_() - wall_ns;
        cpu_ns_ += process_cpu_ns() - cpu_ns;
    }
    int64_t wall_ns() const { return wall_ns_; }
    int64_t cpu_ns() const { return cpu_ns_; }

  private:
    bool on_ = false;
    RawClock clock_ = nullptr;
    int64_t wall_ns_ = 0;
    int64_t cpu_ns_ = 0;
};

class WindowTrace {
  public:
    // present BEGIN END DISPLAY_NS DISPLAY_CPU_NS PROCESS_CPU_NS; redraw the same for a redraw
    // that the window asked for; key_seen T (the system's key event made); key_queued T N (the
    // key-down reached the key queue, which then holds N entries); wait BEGIN END DEADLINE
    // QUEUED_AT_BEGIN QUEUED_AT_END (DEADLINE -1: only a key ends it; the key queue's entries
    // as the wait began and ended: the game reads keys only between waits, so the entries gone
    // from one wait's end to the next one's begin are those it read); path P (how frames reach
    // the window: 0 a framebuffer scaled on the CPU, 1 a renderer, 2 the same picture in an X11
    // shared-memory image of the backend's own; noted again should the path change).
    enum class Kind : uint8_t { present, redraw, key_seen, key_queued, wait, path };

    // At most this many records are kept (about 48 MB); later ones are counted and left out.
    static constexpr size_t kMaxRecords = size_t{1} << 20;

    WindowTrace() = default;
    ~WindowTrace();
    WindowTrace(const WindowTrace&) = delete;
    WindowTrace& operator=(const WindowTrace&) = delete;

    // Reads PLUMMET_TRACE; the trace is on when it names a file that this makes.
    void start();
    // The same for the file at path.
    void start(const char* path);
    bool on() const { return file_ != nullptr; }
    void note(Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0) {
        if (file_ == nullptr) return;
        if (records_.size() < kMaxRecords) {
            records_.push_back({kind, a, b, c, d, e});
        } else {
            ++left_out_;
        }
    }
    // Runs show(DisplayTime&), a present or a redraw, and notes it with the times on clock.
    template <typename Show>
    void note_display(Kind kind, RawClock clock, Show&& show) {
        DisplayTime time(on(), clock);
        const int64_t begin_ns = on() ? clock() : 0;
        show(time);
        if (on()) note(kind, begin_ns, clock(), time.wall_ns(), time.cpu_ns(), process_cpu_ns());
    }
    // Writes the records and turns the trace off: it is written once, when the display closes.
    void write();

  private:
    struct Record {
        Kind kind = Kind::present;
        int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    };

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<Record> records_;
    size_t left_out_ = 0;
};
