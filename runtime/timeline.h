// The run's virtual timeline, one for every backend: virtual time, which only the waits move and
// only by their nominal length; the stamp of every key-down a wait takes; the key-downs of a
// script, given at their virtual times; the Pause key's hold; and the time of day.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/keyboard.h"
#include "runtime/platform.h"

class RunObserver;

// One scripted key-down at a virtual time.
struct ScriptedKey {
    int64_t time_ns = 0;
    KeyInput input;
};

// What a script gives a run: the time of day at virtual time 0 and key-downs at virtual times
// (in any order; key-downs at the same time keep theirs).
struct RunScript {
    TimeOfDay start_time{12, 0, 0, 0};
    std::vector<ScriptedKey> keys;
};

// The length of a wait that has no end of its own: only a key-down ends it.
inline constexpr int64_t kUntimedWait = INT64_MAX;

// Starts the timeline of a run at virtual time 0. With a script its keys are the run's and the
// platform's keyboard does not steer it; without one the platform's key-downs are stamped as
// they come and the time of day starts at the platform's, read once now.
void start_timeline(Platform& platform, const RunScript* script, RunObserver* observer);
void stop_timeline();

// Virtual time since the run's start.
int64_t virtual_now_ns();
// The time of day at the run's start, and now: the start plus virtual time, in whole hundredths
// (truncated), wrapping at midnight.
TimeOfDay run_start_time();
TimeOfDay virtual_time_of_day();

// One wait of the services, of length_ns virtual time (kUntimedWait for none). It shows the
// screen, then lasts that long in real time from its own start, taking key-downs. With
// WakeOnKey::yes a key-down stamped later than the wait's start ends it at its stamp.
// Virtual time moves by exactly the wait's length, or to the stamp of the key that ended it.
void timeline_wait(int64_t length_ns, WakeOnKey wake);

// Where the platform's key-downs go (deliver_key): into the running wait with their stamp, or,
// between runs, to the front end and the key queue.
void take_platform_key(const KeyInput& input);

// The Pause key (without Ctrl, which makes it Break) holds a run until the next key-down that is
// not Shift, Ctrl or Alt alone; neither key is given to the game.
bool is_hold_key(const KeyInput& input);

// Between runs: the next key-down the platform takes, or nothing when it reports quit.
std::optional<KeyInput> wait_for_key(Platform& platform);
