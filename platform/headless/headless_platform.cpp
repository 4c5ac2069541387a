#include "platform/headless/headless_platform.h"

#include <algorithm>

namespace {
constexpr int64_t kNsPerHundredth = 10'000'000;
}  // namespace

HeadlessPlatform::HeadlessPlatform(HeadlessSetup setup) : setup_(std::move(setup)) {
    std::stable_sort(
        setup_.keys.begin(), setup_.keys.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ns < b.time_ns; });
}

bool HeadlessPlatform::open_display() {
    display_open_ = setup_.display == DisplayAvailable::yes;
    return display_open_;
}

void HeadlessPlatform::close_display() {
    display_open_ = false;
}

void HeadlessPlatform::present(const Frame& frame) {
    ++present_count_;
    if (on_present) on_present(frame);
}

void HeadlessPlatform::deliver_due_keys() {
    while (next_key_ < setup_.keys.size() && setup_.keys[next_key_].time_ns <= now_ns_) {
        deliver_key(setup_.keys[next_key_].input);
        ++next_key_;
    }
}

WaitEnd HeadlessPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake) {
    deliver_due_keys();
    const bool key_pending = next_key_ < setup_.keys.size();
    if (wake == WakeOnKey::yes && key_pending && setup_.keys[next_key_].time_ns <= deadline_ns) {
        now_ns_ = setup_.keys[next_key_].time_ns;
        deliver_due_keys();
        return WaitEnd::key_down;
    }
    // With no deadline and no key left to come, nothing could ever end the wait.
    if (deadline_ns == kNoDeadline) return WaitEnd::quit;
    now_ns_ = std::max(now_ns_, deadline_ns);
    deliver_due_keys();
    return WaitEnd::deadline;
}

TimeOfDay HeadlessPlatform::time_of_day() {
    return time_of_day_at(hundredths_of_day(setup_.start_time) + now_ns_ / kNsPerHundredth);
}
