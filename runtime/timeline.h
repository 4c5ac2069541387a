// The run's virtual timeline, one for every backend: virtual time, which only the waits move and
// only by their nominal length; the stamp of every key-down a wait takes (it is the KeySink of
// every wait, runtime/platform.h); the key-downs of a script, given at their virtual times; the
// Pause key's hold; the time of day; and what the run's observer hears of the waits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/keyboard.h"
#include "runtime/platform.h"
#include "runtime/run_observer.h"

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

// What Esc does in a scripted run, whose keys the keyboard does not steer: nothing, or it stops
// the run (stop_program) for the front end that shows it as a replay.
enum class EscapeInReplay : uint8_t { ignored, stops };

// Starts the timeline of a run at virtual time 0. With a script its keys are the run's and the
// platform's keyboard does not steer it; without one the platform's key-downs are stamped as
// they come and the time of day starts at the platform's, read once now. A wait that returns
// WaitEnd::dropped stops the run (stop_program), scripted or not.
void start_timeline(Platform& platform, const RunScript* script, RunObserver* observer,
                    EscapeInReplay escape = EscapeInReplay::ignored);
void stop_timeline();

// Virtual time since the run's start.
int64_t virtual_now_ns();
// The time of day at the run's start, and now: the start plus virtual time, in whole hundredths
// (truncated), wrapping at midnight.
TimeOfDay run_start_time();
TimeOfDay virtual_time_of_day();

// Tells the run's observer that a wait of the services begins (or the program's end), with the
// frame it shows: called at the start of every wait and at the end.
void notify_wait(WaitKind kind, double count);

// One wait of the services, of length_ns virtual time (kNoDeadline for one that only a key-down
// ends). It shows the screen, then lasts that long in real time from its own start, taking
// key-downs. With WakeOnKey::yes a key-down stamped later than the wait's start ends it at its
// stamp. Virtual time moves by exactly the wait's length, or to the stamp of the key that ended
// it.
void timeline_wait(int64_t length_ns, WakeOnKey wake);

// The Pause key (without Ctrl, which makes it Break) holds a run until the next key-down that is
// not Shift, Ctrl or Alt alone; neither key is given to the game.
bool is_hold_key(const KeyInput& input);

// Between runs: waits for the next key-down the platform takes, which it puts in key, and
// returns WaitEnd::key_down; or returns WaitEnd::quit or WaitEnd::dropped as the platform does,
// or WaitEnd::deadline once the platform's clock reaches the deadline.
WaitEnd wait_for_key(Platform& platform, KeyInput& key, int64_t deadline_ns = kNoDeadline);
