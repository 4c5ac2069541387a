// The SDL window's timing trace: its clocks (the records are platform/window_core's WindowTrace).
#include "platform/sdl/sdl_trace.h"

#include <chrono>
#include <ctime>

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t process_cpu_ns() {
#ifdef CLOCK_PROCESS_CPUTIME_ID
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#else
    return static_cast<int64_t>(static_cast<double>(std::clock()) * 1e9 / CLOCKS_PER_SEC);
#endif
}
