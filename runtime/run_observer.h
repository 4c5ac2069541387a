// A hook for tools that follow a run (capture, recording, tests, benchmarks): it sees the run's
// start, every shown frame (at the start of each wait and at the program's end, just before it
// is presented), every key-down the run takes with its stamp, and how the run ended. At the
// program's end the game has unwound: nothing of its state is left to look at.
#pragma once

#include <cstdint>

#include "runtime/frame.h"
#include "runtime/keyboard.h"
#include "runtime/platform.h"
#include "runtime/program_end.h"

enum class WaitKind : uint8_t { pause, sleep, end };

enum class Hold : uint8_t { began, ended };

struct WaitStart {
    WaitKind kind = WaitKind::pause;
    double count = 0;     // the pause's count, the sleep's seconds; 0 at the end
    int64_t time_ns = 0;  // virtual time since the program's start
    Frame frame;          // the frame about to be shown, valid until the callback returns
};

// One key-down given to the game, with the virtual time it took effect at.
struct TakenKey {
    int64_t time_ns = 0;
    KeyInput input;
};

class RunObserver {
  public:
    // The time of day at virtual time 0, before the game's first statement.
    virtual void run_started(const TimeOfDay& /*start_time*/) {}
    virtual void wait_started(const WaitStart& /*wait*/) {}
    // A key-down enters the key queue (or is dropped by a full one, or queues nothing).
    virtual void key_taken(const TakenKey& /*key*/) {}
    virtual void run_ended(RunEnd /*end*/) {}
    // The Pause key's hold begins, or ends (runtime/timeline.h).
    virtual void hold_changed(Hold /*hold*/) {}

  protected:
    ~RunObserver() = default;
};
