/*
 * Reads the performance counter as nanoseconds and keeps one waitable timer, which is armed afresh
 * with a relative due time for each wait. open comes before arm, and close gives back what open
 * took and can be called again harmlessly.
 */
#include "platform/win32/win32_timer.h"

#include <timeapi.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;  // Windows 10 1803
#endif

int64_t counter_ns() {
    // The counter's frequency is fixed at boot.
    static const int64_t counts_per_second = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return std::max<int64_t>(frequency.QuadPart, 1);
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const int64_t count = counter.QuadPart;
    // Whole seconds and the remainder are converted apart, since count * 1'000'000'000 would
    // overflow 64 bits: at 10 MHz, after about 15 minutes.
    return count / counts_per_second * 1'000'000'000 +
           count % counts_per_second * 1'000'000'000 / counts_per_second;
}

bool Win32Timer::open() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
        timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        // Set only when the request succeeded, so that close pairs it with exactly one
        // timeEndPeriod.
        coarse_ = timer_ != nullptr && timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    delay_execution_ = reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    return timer_ != nullptr;
}

void Win32Timer::close() {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (coarse_) timeEndPeriod(1);
    timer_ = nullptr;
    coarse_ = false;
}

bool Win32Timer::arm(int64_t length_ns) {
    const LARGE_INTEGER due = due_in(length_ns);
    return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

LARGE_INTEGER Win32Timer::due_in(int64_t length_ns) {
    constexpr int64_t kNsPer100Ns = 100;
    LARGE_INTEGER due{};
    // Negative means relative to now. Rounding up keeps the wait from being set short: 150 ns
    // gives -2, zero or less gives 0.
    due.QuadPart = -((std::max<int64_t>(length_ns, 0) + kNsPer100Ns - 1) / kNsPer100Ns);
    return due;
}
