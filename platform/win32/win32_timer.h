// How the Win32 window keeps time: its clock, and for its waits a high-resolution waitable timer
// (before Windows 10 1803 a plain one, with the system's timer period asked down to 1 ms), which
// ends the message waits, and the precise sleep of a wait's last stretch.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/window_core/precise_wait.h"

// QueryPerformanceCounter in nanoseconds: the window's clock.
int64_t counter_ns();

class Win32Timer {
  public:
    Win32Timer() = default;
    ~Win32Timer() { close(); }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    // False when the system gives no timer.
    bool open();
    void close();
    HANDLE handle() const { return timer_; }

    // Sets the timer to go off length_ns from now; false when it cannot.
    bool arm(int64_t length_ns);

    // Sleeps length_ns, which is at most a message wait's margin: by the timer alone, which
    // Windows 10 ends within tens of microseconds, or by ntdll's NtDelayExecution, which Wine ends
    // as precisely while its timers end on whole milliseconds of its server's. The first rests try
    // both in turn; the rest use the one that ended closer to its time. now reads the clock of
    // until_ns, the sleep's end, to learn how late each way ends.
    template <typename Clock>
    void sleep(int64_t until_ns, int64_t length_ns, Clock&& now) {
        const RestChoice::Way way = rests_.next(delay_execution_ != nullptr);
        if (length_ns <= 0) return;
        if (way == RestChoice::Way::second) {
            LARGE_INTEGER interval = due_in(length_ns);
            delay_execution_(FALSE, &interval);
        } else if (arm(length_ns)) {
            WaitForSingleObject(timer_, INFINITE);
        }
        rests_.slept(way, now() - until_ns);
    }

  private:
    using DelayExecution = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);
    // A relative due time of the timer and the delay: negative, in 100 ns, rounded up.
    static LARGE_INTEGER due_in(int64_t length_ns);

    HANDLE timer_ = nullptr;
    bool coarse_ = false;  // the system's 1 ms period was asked
    DelayExecution delay_execution_ = nullptr;
    RestChoice rests_;  // the timer first, NtDelayExecution second
};
