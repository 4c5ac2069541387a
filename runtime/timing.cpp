#include "runtime/timing.h"

#include "runtime/timeline.h"

uint32_t sleep_ticks(int32_t seconds) {
    if (seconds < 1 || seconds > 131071) return 0;
    return static_cast<uint32_t>(18 * seconds + (seconds + 2) / 5);
}

// Tick k falls at k / 18.2065 s = k * 10^13 / 182065 ns. The division is split so that no
// product leaves 64 bits for any tick a run can reach.
int64_t tick_time_ns(int64_t k) {
    constexpr int64_t kNumerator = 10'000'000'000'000;  // ns per second times 10^4
    constexpr int64_t kDenominator = 182'065;           // ticks per second times 10^4
    constexpr int64_t kWhole = kNumerator / kDenominator;
    constexpr int64_t kRest = kNumerator % kDenominator;
    return k * kWhole + (k * kRest + kDenominator - 1) / kDenominator;
}

int64_t first_tick_after(int64_t t_ns) {
    // An estimate from the rate, then corrected to the exact rounded tick times.
    int64_t k = static_cast<int64_t>(static_cast<double>(t_ns) * kTicksPerSecond / 1e9);
    while (k > 0 && tick_time_ns(k) > t_ns)
        --k;
    while (tick_time_ns(k) <= t_ns)
        ++k;
    return k;
}

int64_t counted_pause_passes(float n) {
    // The counter runs 1, 2, 3, ... and stays exact up to 2^24, where adding 1 no longer changes
    // a single. A count of 2^24 or more would never end; it is held at 2^24 passes instead.
    constexpr float kLastExact = 16777216.0f;
    if (!(n >= 1.0f)) return 0;
    if (n >= kLastExact) return static_cast<int64_t>(kLastExact);
    return static_cast<int64_t>(n);  // floor, since n >= 1
}

void sleep_seconds(int32_t seconds) {
    notify_wait(WaitKind::sleep, seconds);
    const uint32_t ticks = sleep_ticks(seconds);
    int64_t length_ns = kNoDeadline;
    if (ticks != 0) {
        // Ticks count from the program's start; the wait ends at the ticks-th one after now.
        const int64_t now_ns = virtual_now_ns();
        length_ns = tick_time_ns(first_tick_after(now_ns) + ticks - 1) - now_ns;
    }
    timeline_wait(length_ns, WakeOnKey::yes);
}

float clock_seconds() {
    const int hundredths = hundredths_of_day(virtual_time_of_day());
    // Rounding the double quotient to single gives the exactly rounded quotient here: for
    // numerators below 2^24 it never lies near enough to a single's rounding midpoint.
    return static_cast<float>(hundredths / 100.0);
}

void counted_pause(float n) {
    const int64_t passes = counted_pause_passes(n);
    notify_wait(WaitKind::pause, n);
    // The passes are not spun: the pause waits for the time they stand for, taking events.
    timeline_wait(passes * kPauseNsPerCount, WakeOnKey::no);
}
