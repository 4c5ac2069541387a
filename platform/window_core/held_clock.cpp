/*
 * Both setters funnel into one transition check, so overlapping minimised and hidden spells count
 * as a single hold.
 */
#include "platform/window_core/held_clock.h"

int64_t HeldClock::now_ns(int64_t raw_ns) const {
    return (held() ? held_since_ns_ : raw_ns) - held_total_ns_;
}

void HeldClock::set_minimised(bool minimised, int64_t raw_ns) {
    change(minimised, hidden_, raw_ns);
}

void HeldClock::set_hidden(bool hidden, int64_t raw_ns) {
    change(minimised_, hidden, raw_ns);
}

void HeldClock::change(bool minimised, bool hidden, int64_t raw_ns) {
    const bool was_held = held();
    minimised_ = minimised;
    hidden_ = hidden;
    if (held() == was_held) return;
    if (held()) {
        held_since_ns_ = raw_ns;
    } else {
        // With no earlier holds, one from raw 100 to 250 adds 150, so raw 250 still reads 100.
        held_total_ns_ += raw_ns - held_since_ns_;
    }
}
