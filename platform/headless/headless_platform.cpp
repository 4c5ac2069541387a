/*
 * Stands in for a screen and a clock: presented frames go to a callback, and a wait with a
 * deadline sets the virtual time that now_ns and time_of_day read.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>

namespace {
constexpr int64_t kNsPerHundredth = 10'000'000;
constexpr TimeOfDay kNoon{12, 0, 0, 0};
}  // namespace

bool HeadlessPlatform::open_display() {
    display_open_ = display_ == DisplayAvailable::yes;
    return display_open_;
}

void HeadlessPlatform::close_display() {
    display_open_ = false;
}

void HeadlessPlatform::present(const Frame& frame) {
    if (on_present) on_present(frame);
}

WaitEnd HeadlessPlatform::wait_until(int64_t deadline_ns, WakeOnKey, KeySink&) {
    // No key-down ever comes: a wait without a deadline could never end.
    if (deadline_ns == kNoDeadline) return WaitEnd::quit;
    // A deadline already past leaves the clock where it is, so that time does not run backwards.
    now_ns_ = std::max(now_ns_, deadline_ns);
    return WaitEnd::deadline;
}

TimeOfDay HeadlessPlatform::time_of_day() {
    return time_of_day_at(hundredths_of_day(kNoon) + now_ns_ / kNsPerHundredth);
}
