// The clock services: the wait of whole seconds on the PC timer tick, the time of day, and the
// counted pause that paces every frame and animation step.
#pragma once

#include <cstdint>

// PC timer ticks per second: 1193182 / 65536.
inline constexpr double kTicksPerSecond = 18.2065;

// Real time per count of counted_pause: 5000 counts make a 50 ms descent frame (20 per second).
inline constexpr int64_t kPauseNsPerCount = 10'000;

// Ticks of a timed wait of n seconds, T(n) = 18 n + floor((n + 2) / 5); 0 when the wait is untimed.
uint32_t sleep_ticks(int32_t seconds);
// Monotonic time of clock tick k (ticks fall at k / 18.2065 s), rounded up to a nanosecond.
int64_t tick_time_ns(int64_t k);
// The index of the first tick strictly later than t_ns.
int64_t first_tick_after(int64_t t_ns);

// Passes that counted_pause(n) makes with its single-precision counter.
int64_t counted_pause_passes(float n);

void sleep_seconds(int32_t seconds);
float clock_seconds();
void counted_pause(float n);
