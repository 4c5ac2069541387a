#include "runtime/timeline.h"

#include <algorithm>
#include <array>
#include <span>

#include "runtime/display.h"
#include "runtime/program_end.h"
#include "runtime/ring_buffer.h"
#include "runtime/screen.h"

namespace {

constexpr int64_t kNsPerHundredth = 10'000'000;
// Key-downs that come while the run is in no wait, kept for the next one; and key-downs kept
// for the front end between runs. Either is bounded, like the key queue that follows it.
constexpr size_t kMaxKeptKeys = 64;
// A key-down that finds them full is dropped.
using KeptKeys = RingBuffer<KeyInput, kMaxKeptKeys>;

// The wait in progress.
struct Wait {
    bool active = false;
    int64_t virtual_start_ns = 0;
    int64_t real_start_ns = 0;  // on the run's real clock
    int64_t length_ns = 0;
    WakeOnKey wake = WakeOnKey::no;
    std::optional<int64_t> ended_ns;  // the stamp of the key-down that ended it
};

struct Timeline {
    bool running = false;
    Platform* platform = nullptr;
    RunObserver* observer = nullptr;
    // The script's keys sorted by time: the script's own when they already are (a recording's
    // always are), else a sorted copy kept in sorted_keys.
    std::span<const ScriptedKey> script_keys;
    std::vector<ScriptedKey> sorted_keys;
    bool scripted = false;
    EscapeInReplay escape = EscapeInReplay::ignored;
    bool stop_requested = false;  // by Esc in a scripted run
    size_t next_scripted = 0;
    int64_t virtual_ns = 0;
    TimeOfDay start_time;
    int64_t held_ns = 0;  // real time spent in the Pause key's holds
    bool hold_requested = false;
    bool holding = false;
    bool hold_ended = false;
    Wait wait;
    KeptKeys outside_wait;
};
Timeline g_timeline;
KeptKeys g_front_end_keys;

// The KeySink of every wait the timeline makes: the first step of a key-down's path.
class TimelineKeys final : public KeySink {
  public:
    void send_key(const KeyInput& input) override;
    int queued_keys() const override { return g_timeline.running ? key_queue_length() : 0; }
};
TimelineKeys g_keys;

// The real clock the waits follow: the platform's, which stands still while its display is
// held (minimised, hidden), without the Pause key's holds.
int64_t real_ns() {
    return g_timeline.platform->now_ns() - g_timeline.held_ns;
}

// Ends the run for what ended the platform's wait: quit, or a file dropped on the window.
[[noreturn]] void end_for(WaitEnd end) {
    g_timeline.wait.active = false;
    if (end == WaitEnd::quit) quit_program();
    stop_program();
}

bool is_modifier(ScanCode scan) {
    return scan == ScanCode::left_shift || scan == ScanCode::right_shift ||
           scan == ScanCode::ctrl || scan == ScanCode::alt;
}

// Gives a key-down to the game: the observer hears of it with its stamp, then it is queued.
void give_key(int64_t stamp_ns, const KeyInput& input) {
    if (g_timeline.observer != nullptr) g_timeline.observer->key_taken({stamp_ns, input});
    queue_key(input);
}

// The longest the running wait can now last: its length, or up to the key that ended it.
int64_t current_length_ns(const Wait& wait) {
    return wait.ended_ns ? *wait.ended_ns - wait.virtual_start_ns : wait.length_ns;
}

// A key-down that a wait takes is stamped with the wait's virtual start plus the real time since
// the wait began, kept within the wait: no earlier than its first nanosecond (the key reached the
// queue after everything the program did at the wait's start) and no later than its end.
int64_t stamp_ns(const Wait& wait) {
    const int64_t limit_ns = std::min(current_length_ns(wait), kNoDeadline - wait.virtual_start_ns);
    const int64_t elapsed_ns = std::clamp<int64_t>(real_ns() - wait.real_start_ns, 1, limit_ns);
    return wait.virtual_start_ns + elapsed_ns;
}

// A live key-down in the running wait: stamped, given to the game, and, in a wait that a key
// ends, ending it at its stamp (which is later than the wait's start by construction).
void give_in_wait(const KeyInput& input) {
    Wait& wait = g_timeline.wait;
    const int64_t stamp = stamp_ns(wait);
    give_key(stamp, input);
    if (wait.wake == WakeOnKey::yes && !wait.ended_ns) wait.ended_ns = stamp;
}

void give_scripted_keys_until(int64_t time_ns) {
    Timeline& t = g_timeline;
    while (t.next_scripted < t.script_keys.size() &&
           t.script_keys[t.next_scripted].time_ns <= time_ns) {
        const ScriptedKey& key = t.script_keys[t.next_scripted++];
        give_key(key.time_ns, key.input);
    }
}

// Holds the run until the next key-down that ends a hold; the time held is left out of the real
// clock, so that neither virtual time nor any stamp sees it. The observer hears of its begin
// and its end (also when the run ends during it).
void hold() {
    Timeline& t = g_timeline;
    const int64_t begin_ns = t.platform->now_ns();
    t.holding = true;
    t.hold_ended = false;
    if (t.observer != nullptr) t.observer->hold_changed(Hold::began);
    while (!t.hold_ended) {
        const WaitEnd end = t.platform->wait_until(kNoDeadline, WakeOnKey::yes, g_keys);
        if (end == WaitEnd::quit || end == WaitEnd::dropped) {
            t.holding = false;
            if (t.observer != nullptr) t.observer->hold_changed(Hold::ended);
            end_for(end);
        }
    }
    t.holding = false;
    t.hold_requested = false;
    t.held_ns += t.platform->now_ns() - begin_ns;
    if (t.observer != nullptr) t.observer->hold_changed(Hold::ended);
}

// Lasts real_length_ns on the run's real clock from the wait's real start, taking the platform's
// events; a live wait also ends at the key-down that ends it.
void pace(int64_t real_length_ns) {
    Timeline& t = g_timeline;
    for (;;) {
        if (t.hold_requested) hold();
        if (t.stop_requested) {
            t.wait.active = false;
            stop_program();
        }
        if (t.wait.ended_ns) return;
        int64_t deadline_ns = kNoDeadline;
        if (real_length_ns != kNoDeadline) {
            const int64_t real_deadline_ns = t.wait.real_start_ns + real_length_ns;
            if (real_ns() >= real_deadline_ns) return;
            deadline_ns = real_deadline_ns + t.held_ns;  // on the platform's clock
        }
        // Woken by every key-down, so that a hold begins at once and keys of a scripted run do
        // not end its waits.
        const WaitEnd end = t.platform->wait_until(deadline_ns, WakeOnKey::yes, g_keys);
        if (end == WaitEnd::quit || end == WaitEnd::dropped) end_for(end);
    }
}

// Where the platform's key-downs go: into the running wait with their stamp, to the Pause key's
// hold, or, between runs, to the front end.
void TimelineKeys::send_key(const KeyInput& input) {
    Timeline& t = g_timeline;
    if (!t.running) {
        g_front_end_keys.push(input);
        return;
    }
    // Esc stops a replay that it may stop, also from its hold.
    const bool stops = t.scripted && t.escape == EscapeInReplay::stops &&
                       input.scan_code == ScanCode::escape &&
                       (input.modifiers & (kModCtrl | kModAlt)) == 0;
    if (t.holding) {
        if (!is_modifier(input.scan_code)) t.hold_ended = true;
        if (stops) t.stop_requested = true;
        return;
    }
    if (is_hold_key(input)) {
        t.hold_requested = true;
        return;
    }
    if (t.scripted) {  // the keyboard does not steer a scripted run, but Esc may stop it
        if (stops) t.stop_requested = true;
        return;
    }
    if (!t.wait.active || t.wait.length_ns == 0) {
        t.outside_wait.push(input);
        return;
    }
    // After the key-down that ended the wait, the wait takes the rest at that key's stamp.
    give_in_wait(input);
}

}  // namespace

void start_timeline(Platform& platform, const RunScript* script, RunObserver* observer,
                    EscapeInReplay escape) {
    Timeline& t = g_timeline;
    t = Timeline{};
    t.platform = &platform;
    t.observer = observer;
    t.scripted = script != nullptr;
    t.escape = escape;
    if (script != nullptr) {
        const auto earlier = [](const ScriptedKey& a, const ScriptedKey& b) {
            return a.time_ns < b.time_ns;
        };
        t.script_keys = script->keys;
        if (!std::is_sorted(script->keys.begin(), script->keys.end(), earlier)) {
            t.sorted_keys = script->keys;
            std::stable_sort(t.sorted_keys.begin(), t.sorted_keys.end(), earlier);
            t.script_keys = t.sorted_keys;
        }
        t.start_time = script->start_time;
    } else {
        t.start_time = platform.time_of_day();
    }
    g_front_end_keys.clear();
    t.running = true;
}

void stop_timeline() {
    g_timeline.running = false;
    g_timeline.wait = {};
    g_timeline.script_keys = {};
    g_timeline.sorted_keys = {};
    g_front_end_keys.clear();
}

int64_t virtual_now_ns() {
    return g_timeline.virtual_ns;
}

TimeOfDay run_start_time() {
    return g_timeline.start_time;
}

TimeOfDay virtual_time_of_day() {
    return time_of_day_at(hundredths_of_day(g_timeline.start_time) +
                          g_timeline.virtual_ns / kNsPerHundredth);
}

void notify_wait(WaitKind kind, double count) {
    if (g_timeline.observer == nullptr) return;
    g_timeline.observer->wait_started({kind, count, g_timeline.virtual_ns, current_frame()});
}

void timeline_wait(int64_t length_ns, WakeOnKey wake) {
    Timeline& t = g_timeline;
    const int64_t start_ns = t.virtual_ns;
    t.wait = {true, start_ns, real_ns(), length_ns, wake, std::nullopt};
    show_frame(current_frame());  // the real wait counts from before the frame is shown

    if (t.scripted) {
        give_scripted_keys_until(start_ns);
        int64_t end_ns = length_ns == kNoDeadline ? kNoDeadline : start_ns + length_ns;
        // Every scripted key at the wait's start or before is queued by now; the next one is
        // later, and ends a wait that a key ends when it comes before the wait's own end.
        if (wake == WakeOnKey::yes && t.next_scripted < t.script_keys.size())
            end_ns = std::min(end_ns, t.script_keys[t.next_scripted].time_ns);
        if (end_ns == kNoDeadline) {
            t.wait.active = false;
            quit_program();  // nothing is left that could end the wait
        }
        pace(end_ns - start_ns);
        t.virtual_ns = end_ns;
        t.wait.active = false;
        give_scripted_keys_until(end_ns);
        return;
    }

    // A wait of no length takes no events: what comes meanwhile is for the next wait.
    if (length_ns > 0) {
        while (!t.wait.ended_ns) {
            const std::optional<KeyInput> kept = t.outside_wait.pop();
            if (!kept) break;
            give_in_wait(*kept);
        }
        pace(length_ns);
    }
    t.virtual_ns = start_ns + current_length_ns(t.wait);
    t.wait.active = false;
}

bool is_hold_key(const KeyInput& input) {
    return input.scan_code == ScanCode::pause && (input.modifiers & kModCtrl) == 0;
}

WaitEnd wait_for_key(Platform& platform, KeyInput& key, int64_t deadline_ns) {
    for (;;) {
        if (const std::optional<KeyInput> kept = g_front_end_keys.pop()) {
            key = *kept;
            return WaitEnd::key_down;
        }
        if (deadline_ns != kNoDeadline && platform.now_ns() >= deadline_ns)
            return WaitEnd::deadline;
        const WaitEnd end = platform.wait_until(deadline_ns, WakeOnKey::yes, g_keys);
        if (end == WaitEnd::quit || end == WaitEnd::dropped) return end;
    }
}
