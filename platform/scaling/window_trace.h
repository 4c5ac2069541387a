// A window backend's timing trace: with PLUMMET_TRACE=FILE in the environment the backend notes
// the times of its presents, redraws, key events and waits in memory, and they are written to
// FILE when the display closes, one line each, for the measuring scripts of bench/. Without the
// variable nothing is noted. The times are the backend's own monotonic nanoseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WindowTrace {
  public:
    // present BEGIN END DISPLAY_NS DISPLAY_CPU_NS PROCESS_CPU_NS; redraw the same for a redraw
    // that the window asked for; key_seen T (the system's key event made); key_queued T (the
    // key-down reached the key queue); wait BEGIN END DEADLINE (-1: only a key ends it);
    // path P (how frames reach the window: 0 a framebuffer scaled on the CPU, 1 a renderer).
    enum class Kind : uint8_t { present, redraw, key_seen, key_queued, wait, path };

    // Reads the variable once; the trace is on when it names a file.
    void start();
    bool on() const { return on_; }
    void note(Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0) {
        if (on_) records_.push_back({kind, a, b, c, d, e});
    }
    // Writes the records and turns the trace off: it is written once, when the display closes.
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
