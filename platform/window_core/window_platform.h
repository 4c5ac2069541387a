// The skeleton of a window backend: what the SDL and Win32 windows share, around the few calls
// their systems differ in. The precise wait over the backend's own waits (for its events, and a
// precise sleep of the rest), the clock that stands still while the window is held, the timing
// trace of presents, redraws, keys and waits, and the file dropped on the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_core/held_clock.h"
#include "platform/window_core/precise_wait.h"
#include "platform/window_core/window_trace.h"
#include "runtime/platform.h"

// A window's gamepads as its waits read them.
class WindowGamepads {
  public:
    // Sends the key-downs that the held controls have due at now_ns to keys; true when there
    // were any.
    virtual bool send_keys(int64_t now_ns, KeySink& keys) = 0;
    // When a wait must look at the gamepads again; kNoDeadline when nothing is due.
    virtual int64_t next_look_ns(int64_t now_ns, const KeySink& keys) const = 0;

  protected:
    ~WindowGamepads() = default;
};

// The first file of each drop on the window, kept until the front end takes it; the drop's
// others are let go, so that one drop plays one file.
class DroppedFile {
  public:
    void drop_begins() { drop_has_file_ = false; }
    // A file of the drop in progress; true when it is the drop's first, which ends the wait.
    bool offer(std::string path);
    std::string take();

  private:
    std::string path_;
    bool drop_has_file_ = false;
};

class WindowPlatform : public Platform {
  public:
    int64_t now_ns() final { return clock_.now_ns(raw_clock_()); }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) final;
    std::string take_dropped_file() final { return dropped_.take(); }
    // The local time of day from the C library.
    TimeOfDay time_of_day() final;

  protected:
    // raw_clock: the system's monotonic clock, in nanoseconds; margin and shortest_event_wait_ns:
    // how the backend's event wait is to be used (precise_wait.h).
    WindowPlatform(RawClock raw_clock, WakeMargin margin, int64_t shortest_event_wait_ns)
        : waiting_(margin, shortest_event_wait_ns), raw_clock_(raw_clock) {}
    ~WindowPlatform() override = default;

    // What the backend gives the wait. Each takes the events it finds and returns the end of
    // the wait they bring (map_events), or none when the wait goes on.
    virtual bool window_open() const = 0;
    // The events already there.
    virtual std::optional<WaitEnd> take_events(WakeOnKey wake, KeySink& keys) = 0;
    // Waits for events for at most length_ns (kNoDeadline: until one comes), that is until
    // end_raw_ns on the system's clock (raw_ns(); kNoDeadline too), for a system that can wait
    // until a time rather than for a length.
    virtual std::optional<WaitEnd> wait_for_events(int64_t length_ns, int64_t end_raw_ns,
                                                   WakeOnKey wake, KeySink& keys) = 0;
    // Sleeps precisely until until_ns of now_ns(), length_ns from now, and takes the events that
    // came meanwhile where the system lets it.
    virtual std::optional<WaitEnd> sleep_rest(int64_t until_ns, int64_t length_ns, WakeOnKey wake,
                                              KeySink& keys) = 0;
    virtual WindowGamepads& gamepads() = 0;

    // The window was minimised or restored, hidden or shown: the clock stands still while held.
    void set_minimised(bool minimised) { clock_.set_minimised(minimised, raw_clock_()); }
    void set_hidden(bool hidden) { clock_.set_hidden(hidden, raw_clock_()); }
    bool held() const { return clock_.held(); }
    int64_t raw_ns() const { return raw_clock_(); }

    // Runs show(DisplayTime&), a present or a redraw, noted in the trace when it is on.
    template <typename Show>
    void traced_display(WindowTrace::Kind kind, Show&& show) {
        trace_.note_display(kind, raw_clock_, show);
    }
    void note_key(WindowTrace::Kind kind) {
        if (trace_.on()) trace_.note(kind, raw_clock_());
    }
    // A key-down sent on to keys, with the entries of the key queue it has now.
    void note_key_queued(const KeySink& keys) {
        if (trace_.on())
            trace_.note(WindowTrace::Kind::key_queued, raw_clock_(), keys.queued_keys());
    }

    WindowTrace trace_;
    PreciseWait waiting_;
    DroppedFile dropped_;

  private:
    WaitEnd wait_for(int64_t deadline_ns, WakeOnKey wake, KeySink& keys);

    RawClock raw_clock_;
    HeldClock clock_;
};

// How the events taken in one look end a wait: quit first, then a file dropped, then a key-down
// when the wait ends on one; none when none of them came.
std::optional<WaitEnd> map_events(bool quit, bool dropped, bool key_down, WakeOnKey wake);
