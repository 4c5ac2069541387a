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

class WindowTrace {
  public:
    // present BEGIN END DISPLAY_NS DISPLAY_CPU_NS PROCESS_CPU_NS; redraw the same for a redraw
    // that the window asked for; key_seen T (the system's key event made); key_queued T (the
    // key-down reached the key queue); wait BEGIN END DEADLINE (-1: only a key ends it);
    // path P (how frames reach the window: 0 a framebuffer scaled on the CPU, 1 a renderer).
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
