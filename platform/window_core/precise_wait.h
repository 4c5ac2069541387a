// How a window backend waits for events up to a deadline and still ends on time. A system's
// event wait (a poll, SDL's wait, MsgWaitForMultipleObjects) wakes late by up to some margin, so
// it is set to wake that much early and the rest is slept precisely: "wake early, then sleep the
// rest precisely". While the window is held the clock stands still (held_clock.h) and only an
// event can end the hold, which the wait looks for now and then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/ring_buffer.h"

// The lateness of the last few waits of one kind, in nanoseconds (an early one counts as 0).
class Lateness {
  public:
    static constexpr size_t kKept = 16;
    void add(int64_t lateness_ns);
    size_t count() const { return kept_ns_.size(); }
    // Of the kept ones; 0 while none is kept.
    int64_t worst_ns() const;
    int64_t median_ns() const;

  private:
    RingBuffer<int64_t, kKept> kept_ns_;
};

// Which of two ways to sleep a wait's rest to take, by how late each has ended: the first rests
// try both in turn, the rest take the one whose median lateness is lower.
class RestChoice {
  public:
    enum class Way : uint8_t { first, second };
    // The way for the next rest; the first alone when the second is not there.
    Way next(bool second_there) const;
    // A rest taken that way ended late_ns after its end.
    void slept(Way way, int64_t late_ns) { lateness_[static_cast<size_t>(way)].add(late_ns); }

  private:
    std::array<Lateness, 2> lateness_;
};

// How early an event wait is set to wake: base_ns plus per_thousand thousandths of its length.
// A learning margin starts at base_ns and, once it has seen Lateness::kKept event waits that ran
// out, is their worst lateness plus allowance_ns, never more than base_ns.
struct WakeMargin {
    int64_t base_ns = 0;
    int64_t per_thousand = 0;
    bool learns = false;
    int64_t allowance_ns = 0;
};

// The next thing a wait does.
struct WaitStep {
    enum class Kind : uint8_t {
        done,    // the deadline has come
        events,  // wait for events for at most length_ns (kNoDeadline: until one comes)
        rest,    // sleep length_ns, up to the deadline, precisely; events are taken right after
    };
    Kind kind = Kind::done;
    int64_t length_ns = 0;
};

// While the window is held, a wait looks this often for the event that ends the hold (and, for
// SDL, for a signal it may have missed).
inline constexpr int64_t kHeldLookNs = 100'000'000;

class PreciseWait {
  public:
    // shortest_event_wait_ns: an event wait shorter than this is not made, the rest is slept
    // instead (SDL's wait counts whole milliseconds).
    PreciseWait(WakeMargin margin, int64_t shortest_event_wait_ns)
        : margin_(margin), shortest_event_wait_ns_(shortest_event_wait_ns) {}
    // The backend's event wait changed (a more precise one was found, or lost); what was learned
    // of the old one is let go. A zero margin and no shortest wait: the event wait ends on time
    // itself, and a wait is one event wait.
    void set_event_wait(WakeMargin margin, int64_t shortest_event_wait_ns) {
        margin_ = margin;
        shortest_event_wait_ns_ = shortest_event_wait_ns;
        lateness_ = {};
    }

    // The next step of a wait at now_ns on the backend's clock towards deadline_ns
    // (kNoDeadline for none), with the window held or not.
    WaitStep next(int64_t now_ns, int64_t deadline_ns, bool held) const;

    // How early an event wait of left_ns is set to wake now.
    int64_t margin_ns(int64_t left_ns) const;
    // An event wait that its own timeout ended (no event came) woke late_ns after it was set to.
    void event_wait_ran_out(int64_t late_ns) { lateness_.add(late_ns); }

  private:
    WakeMargin margin_;
    int64_t shortest_event_wait_ns_ = 0;
    Lateness lateness_;
};
