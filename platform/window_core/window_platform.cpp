#include "platform/window_core/window_platform.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

bool DroppedFile::offer(std::string path) {
    if (drop_has_file_) return false;
    path_ = std::move(path);
    drop_has_file_ = true;
    return true;
}

std::string DroppedFile::take() {
    return std::exchange(path_, {});
}

std::optional<WaitEnd> map_events(bool quit, bool dropped, bool key_down, WakeOnKey wake) {
    if (quit) return WaitEnd::quit;
    if (dropped) return WaitEnd::dropped;
    if (key_down && wake == WakeOnKey::yes) return WaitEnd::key_down;
    return std::nullopt;
}

WaitEnd WindowPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) {
    if (!window_open()) return WaitEnd::quit;
    const int64_t begin_ns = trace_.on() ? now_ns() : 0;
    const int queued_at_begin = trace_.on() ? keys.queued_keys() : 0;
    const WaitEnd end = wait_for(deadline_ns, wake, keys);
    if (trace_.on())
        trace_.note(WindowTrace::Kind::wait, begin_ns, now_ns(),
                    deadline_ns == kNoDeadline ? -1 : deadline_ns, queued_at_begin,
                    keys.queued_keys());
    return end;
}

// Events already there are taken first; key-downs among them end the call like any other (the
// run's timeline decides what a key-down does to its wait). Then each step of the wait
// (precise_wait.h) until the deadline or an event that ends it; the gamepads are read at every
// step and looked at again when they are due. The clock is read once a step: a backend whose
// event wait ends at a time on the system's clock waits a frame's pause in one step.
WaitEnd WindowPlatform::wait_for(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) {
    if (const std::optional<WaitEnd> end = take_events(wake, keys)) return *end;
    for (;;) {
        const int64_t raw = raw_clock_();
        const int64_t now = clock_.now_ns(raw);
        if (now >= deadline_ns) return WaitEnd::deadline;
        if (gamepads().send_keys(now, keys) && wake == WakeOnKey::yes) return WaitEnd::key_down;
        const int64_t until_ns = std::min(deadline_ns, gamepads().next_look_ns(now, keys));
        const WaitStep step = waiting_.next(now, until_ns, held());
        std::optional<WaitEnd> end;
        if (step.kind == WaitStep::Kind::events) {
            const int64_t end_raw_ns =
                step.length_ns == kNoDeadline ? kNoDeadline : raw + step.length_ns;
            end = wait_for_events(step.length_ns, end_raw_ns, wake, keys);
        } else if (step.kind == WaitStep::Kind::rest) {
            end = sleep_rest(until_ns, step.length_ns, wake, keys);
        }  // done: the gamepads are due
        if (end) return *end;
    }
}

TimeOfDay WindowPlatform::time_of_day() {
    const auto now = std::chrono::system_clock::now();
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - whole_seconds).count() / 10;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths)};
}
