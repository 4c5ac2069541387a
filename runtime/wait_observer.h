// A hook for tools that follow a run frame by frame (capture, tests): it sees every shown
// frame, at the start of each wait and at the program's end, before the screen is presented.
#pragma once

#include <cstdint>

enum class WaitKind : uint8_t { pause, sleep, end };

// count: the pause's count, the sleep's seconds, 0 at the end.
using WaitObserver = void (*)(void* context, WaitKind kind, double count);

// One observer at a time; nullptr removes it.
void set_wait_observer(WaitObserver observer, void* context);
void notify_wait(WaitKind kind, double count);
