// A hook for tools that follow a run frame by frame (capture, tests, benchmarks): it sees every
// shown frame, at the start of each wait and at the program's end, just before it is presented.
#pragma once

#include <cstdint>

enum class WaitKind : uint8_t { pause, sleep, end };

struct WaitStart {
    WaitKind kind = WaitKind::pause;
    double count = 0;     // the pause's count, the sleep's seconds; 0 at the end
    int64_t time_ns = 0;  // the platform's time since the program's start
};

class RunObserver {
  public:
    // The screen (screen_state(), current_frame()) is the frame about to be shown.
    virtual void wait_started(const WaitStart& wait) = 0;

  protected:
    ~RunObserver() = default;
};

// Called by the services at the start of every wait and at the end.
void notify_wait(WaitKind kind, double count);
