// The port the run-time services need from the machine: a display that shows finished frames, a
// monotonic clock, a wait that takes input events (sending key-downs to the KeySink it is
// handed), and the local time of day. Each backend implements it; nothing else in the program
// knows which. The run's virtual timeline (runtime/timeline.h) is built on it, the same for every
// backend, and is what a backend's waits are handed as their KeySink.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/frame.h"
#include "runtime/keyboard.h"

// Why a wait came back.
enum class WaitEnd : uint8_t {
    deadline,  // the deadline passed
    key_down,  // a key-down arrived and the caller asked to be woken by one
    quit,      // the window was closed or the process was told to stop
    dropped,   // a file was dropped on the window (take_dropped_file has it)
};

// Whether a key-down ends the wait.
enum class WakeOnKey : uint8_t { no, yes };

// Local time of day as the operating system keeps it.
struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

inline constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

// Hundredths of a second since midnight.
constexpr int hundredths_of_day(const TimeOfDay& t) {
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

// The time of day that many hundredths after midnight, wrapping at midnight.
constexpr TimeOfDay time_of_day_at(int64_t hundredths) {
    const int64_t h = (hundredths % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
    return {static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60),
            static_cast<int>(h / 100 % 60), static_cast<int>(h % 100)};
}

// A time that never comes: the deadline of a wait that only a key-down (or quit) ends, and the
// length of such a wait.
inline constexpr int64_t kNoDeadline = INT64_MAX;

// Where a backend sends the key-downs it takes, and how full the key queue is that they fill.
//
// The path of one key-down, one verb a step:
//   send_key   the backend sends the key-down it read (keyboard, gamepad, touch) to the sink its
//              wait was handed;
//   give_key   the run's timeline stamps it with its virtual time and gives it to the game: the
//              run's observer hears of it (runtime/run_observer.h), and
//   queue_key  the keyboard service translates it as the PC BIOS does and appends the entry, if
//              it makes one, to the key queue that poll_key reads (runtime/keyboard.h).
// Between runs the timeline keeps the key-downs for the front end instead (wait_for_key), and
// the Pause key's hold takes its keys for itself.
class KeySink {
  public:
    virtual void send_key(const KeyInput& input) = 0;
    // Entries in the key queue now: a backend repeats a held control only into an empty one.
    virtual int queued_keys() const = 0;

  protected:
    ~KeySink() = default;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Opens the display; false when there is none that can show the picture. Called again
    // while it is open (a front end keeps it between runs), it returns true.
    virtual bool open_display() = 0;
    // Closes the display so that nothing of the game's picture stays visible.
    virtual void close_display() = 0;
    // Shows a finished frame; the display keeps it for redraws until the next one. A front end
    // may show frames of its own between runs.
    virtual void present(const Frame& frame) = 0;
    // Monotonic time in nanoseconds since an arbitrary fixed start. It stands still while the
    // display is held from view (a minimised window, a hidden page), so that no wait runs out
    // unseen.
    virtual int64_t now_ns() = 0;
    // Takes input events until now_ns() >= deadline_ns, sending key-downs to keys, and only
    // here: a backend keeps no KeySink past the call. With WakeOnKey::yes it returns as soon as
    // it has sent a key-down, those already pending when it was called included (several read
    // together may all be sent first); the timeline decides what a key-down does to the wait it
    // came in. Returns on quit at once.
    virtual WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) = 0;
    // The local time of day; a run reads it once, at its start.
    virtual TimeOfDay time_of_day() = 0;

    // What a window adds, for the front end; a display without a window has neither.
    // Shows the text (UTF-8) in the window's title bar, from now on.
    virtual void set_title(const std::string& /*title*/) {}
    // The path of the file last dropped on the window, once a wait has returned
    // WaitEnd::dropped; taken once, empty when there is none.
    virtual std::string take_dropped_file() { return {}; }
};
