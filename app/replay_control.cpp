#include "app/replay_control.h"

#include <algorithm>
#include <utility>

#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"

namespace {

// The frame to show once a move has drawn what it held back: the screen's, taken anew, so that
// its rows' numbers count that drawing and a display that rewrites only the rows a frame says
// changed rewrites those too; any other frame as it is.
Frame drawn_frame(const Frame& frame) {
    return frame.pixels == screen_state().pixels.data() ? current_frame() : frame;
}

// The key by what it types, so that . , [ ] are found under any layout, else by the key.
ReplayCommand command_of_typed(uint8_t typed) {
    switch (typed) {
        case ' ':
            return ReplayCommand::play_or_pause;
        case '.':
            return ReplayCommand::frame_forward;
        case ',':
            return ReplayCommand::frame_back;
        case ']':
            return ReplayCommand::faster;
        case '[':
            return ReplayCommand::slower;
        default:
            return ReplayCommand::none;
    }
}

// Real time scaled to the replay's pace, and back, saturating rather than overflowing.
int64_t scaled(int64_t real_ns, int speed_log2) {
    if (speed_log2 < 0) return real_ns >> -speed_log2;
    if (real_ns > (INT64_MAX >> speed_log2)) return INT64_MAX;
    return real_ns << speed_log2;
}

int64_t real_for(int64_t replay_ns, int speed_log2) {
    if (speed_log2 > 0)
        return (replay_ns >> speed_log2) + ((replay_ns & ((1 << speed_log2) - 1)) != 0);
    if (replay_ns > (INT64_MAX >> -speed_log2)) return INT64_MAX;
    return replay_ns << -speed_log2;
}

int64_t saturating_add(int64_t a, int64_t b) {
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

}  // namespace

ReplayCommand replay_command(const KeyInput& key) {
    if ((key.modifiers & (kModCtrl | kModAlt)) != 0) return ReplayCommand::none;
    if (const ReplayCommand typed = command_of_typed(key.typed); typed != ReplayCommand::none)
        return typed;
    switch (key.scan_code) {
        case ScanCode::space:
            return ReplayCommand::play_or_pause;
        case ScanCode::period:
            return key.typed == 0 ? ReplayCommand::frame_forward : ReplayCommand::none;
        case ScanCode::comma:
            return key.typed == 0 ? ReplayCommand::frame_back : ReplayCommand::none;
        case ScanCode::right:
            return ReplayCommand::seek_forward;
        case ScanCode::left:
            return ReplayCommand::seek_back;
        case ScanCode::home:
            return ReplayCommand::first_frame;
        case ScanCode::end:
            return ReplayCommand::last_frame;
        default:
            return ReplayCommand::none;
    }
}

std::string speed_text(int speed_log2) {
    switch (speed_log2) {
        case -2:
            return "\u00d7\u00bc";
        case -1:
            return "\u00d7\u00bd";
        default:
            return "\u00d7" + std::to_string(1 << std::max(speed_log2, 0));
    }
}

std::string replay_seconds_text(int64_t time_ns) {
    const int64_t tenths = std::max<int64_t>(time_ns, 0) / 100'000'000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

ReplayPlatform::ReplayPlatform(Platform& display, int64_t length_ns,
                               std::function<void(const ReplayPosition&)> on_position)
    : display_(display), length_ns_(length_ns), on_position_(std::move(on_position)) {}

int64_t ReplayPlatform::clock_now_ns() const {
    if (!playing_wait_) return clock_ns_;
    const int64_t played_ns = scaled(display_.now_ns() - wait_real_start_ns_, speed_log2_);
    return std::min(wait_deadline_ns_, saturating_add(clock_ns_, played_ns));
}

ReplayPosition ReplayPlatform::position() const {
    // A moment asked for counts as reached: the next move starts from there.
    const int64_t at_ns = goal_ == Goal::time
                              ? goal_time_ns_
                              : frame_virtual_ns_ + (clock_now_ns() - frame_clock_ns_);
    return {std::min(at_ns, length_ns_), length_ns_, frame_, speed_log2_, paused_};
}

void ReplayPlatform::set_length_ns(int64_t length_ns) {
    length_ns_ = std::max<int64_t>(length_ns, 0);
    tell_position();
}

void ReplayPlatform::tell_position() {
    if (on_position_) on_position_(position());
}

bool ReplayPlatform::begin_run() {
    frame_ = 0;
    frame_virtual_ns_ = 0;
    frame_clock_ns_ = clock_ns_;
    restart_ = false;
    return goal_ != Goal::none;
}

bool ReplayPlatform::take_restart() {
    return std::exchange(restart_, false) && !stop_ && pending_end_ == WaitEnd::deadline;
}

void ReplayPlatform::show_reached_end() {
    if (goal_ == Goal::none) return;
    reach_goal();
    show(current_frame());
}

void ReplayPlatform::show(const Frame& frame) {
    display_.present(frame);
    tell_position();
}

void ReplayPlatform::reach_goal() {
    goal_ = Goal::none;
    set_drawing(Drawing::every_call);  // what was held back is drawn: the frame as the run has it
}

void ReplayPlatform::set_goal_frame(int frame, bool restart) {
    goal_ = Goal::frame;
    goal_frame_ = std::max(frame, 1);
    paused_ = true;
    if (restart) {
        restart_ = true;
    } else {
        set_drawing(Drawing::when_read);
    }
}

void ReplayPlatform::set_goal_time(int64_t time_ns) {
    const int64_t at_ns = position().at_ns;
    goal_time_ns_ = std::clamp<int64_t>(time_ns, 0, length_ns_);
    goal_ = Goal::time;
    if (goal_time_ns_ < at_ns) {
        restart_ = true;  // the run cannot go back: it is played again from its start
    } else {
        set_drawing(Drawing::when_read);
    }
}

void ReplayPlatform::command(ReplayCommand command) {
    switch (command) {
        case ReplayCommand::none:
            return;
        case ReplayCommand::play_or_pause:
            paused_ = !paused_;
            break;
        case ReplayCommand::frame_forward:
            set_goal_frame(frame_ + 1, false);
            break;
        case ReplayCommand::frame_back:
            if (frame_ > 1) set_goal_frame(frame_ - 1, true);
            paused_ = true;
            break;
        case ReplayCommand::seek_forward:
            set_goal_time(saturating_add(position().at_ns, kSeekStepNs));
            break;
        case ReplayCommand::seek_back:
            set_goal_time(position().at_ns - kSeekStepNs);
            break;
        case ReplayCommand::faster:
            speed_log2_ = std::min(speed_log2_ + 1, kFastestSpeedLog2);
            break;
        case ReplayCommand::slower:
            speed_log2_ = std::max(speed_log2_ - 1, kSlowestSpeedLog2);
            break;
        case ReplayCommand::first_frame:
            if (frame_ == 1 && position().at_ns == 0) {
                paused_ = true;  // there already
            } else {
                set_goal_frame(1, true);
            }
            break;
        case ReplayCommand::last_frame:
            goal_ = Goal::time;
            goal_time_ns_ = INT64_MAX;  // past every frame: the run ends
            set_drawing(Drawing::when_read);
            break;
    }
    tell_position();
}

void ReplayPlatform::seek_to(int64_t time_ns) {
    set_goal_time(time_ns);
    tell_position();
}

void ReplayPlatform::take_key(const KeyInput& key) {
    if (key.scan_code == ScanCode::escape && (key.modifiers & (kModCtrl | kModAlt)) == 0) {
        stop_ = true;
        return;
    }
    if (is_hold_key(key)) {
        forward_pause_ = true;
        return;
    }
    command(replay_command(key));
}

void ReplayPlatform::present(const Frame& frame) {
    ++frame_;
    frame_virtual_ns_ = virtual_now_ns();
    frame_clock_ns_ = clock_ns_;
    last_frame_ = frame;
    if (restart_ || stop_ || pending_end_ != WaitEnd::deadline) return;
    if (goal_ == Goal::frame && frame_ >= goal_frame_) {
        reach_goal();
        show(drawn_frame(frame));
        hold_at_frame();
        return;
    }
    if (goal_ == Goal::none) show(frame);
}

void ReplayPlatform::hold_at_frame() {
    // The run goes on once the player plays or moves; Esc and the Pause key are the run's and
    // are taken by its next wait.
    while (paused_ && goal_ == Goal::none && !restart_ && !stop_ && !forward_pause_) {
        const WaitEnd end = display_.wait_until(kNoDeadline, WakeOnKey::yes, keys_);
        if (end == WaitEnd::quit || end == WaitEnd::dropped) {
            pending_end_ = end;
            return;
        }
    }
}

WaitEnd ReplayPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) {
    if (deadline_ns == kNoDeadline) {
        // The run's own hold (the Pause key): every key goes to it, as in any run.
        return display_.wait_until(kNoDeadline, wake, keys);
    }
    for (;;) {
        if (pending_end_ != WaitEnd::deadline)
            return std::exchange(pending_end_, WaitEnd::deadline);
        if (restart_ || stop_) return WaitEnd::dropped;  // the run stops here
        if (forward_pause_) {
            forward_pause_ = false;
            keys.send_key(key_input(ScanCode::pause));
            return WaitEnd::key_down;
        }
        if (goal_ == Goal::frame) {  // passing frames on the way to a later one
            clock_ns_ = std::max(clock_ns_, deadline_ns);
            return WaitEnd::deadline;
        }
        if (goal_ == Goal::time) {
            const int64_t end_ns = frame_virtual_ns_ + (deadline_ns - frame_clock_ns_);
            if (end_ns <= goal_time_ns_) {
                clock_ns_ = std::max(clock_ns_, deadline_ns);
                return WaitEnd::deadline;
            }
            // This wait's frame is the one shown at the moment reached.
            clock_ns_ = frame_clock_ns_ + std::max<int64_t>(goal_time_ns_ - frame_virtual_ns_, 0);
            reach_goal();
            show(drawn_frame(last_frame_));
            continue;
        }
        if (clock_ns_ >= deadline_ns) return WaitEnd::deadline;
        if (paused_) {
            const WaitEnd end = display_.wait_until(kNoDeadline, WakeOnKey::yes, keys_);
            if (end == WaitEnd::quit || end == WaitEnd::dropped) return end;
            continue;
        }
        wait_real_start_ns_ = display_.now_ns();
        wait_deadline_ns_ = deadline_ns;
        const int64_t real_deadline_ns =
            saturating_add(wait_real_start_ns_, real_for(deadline_ns - clock_ns_, speed_log2_));
        playing_wait_ = true;
        const WaitEnd end = display_.wait_until(real_deadline_ns, WakeOnKey::yes, keys_);
        playing_wait_ = false;
        const int64_t played_ns = scaled(display_.now_ns() - wait_real_start_ns_, speed_log2_);
        clock_ns_ = std::min(deadline_ns, saturating_add(clock_ns_, played_ns));
        if (end == WaitEnd::quit || end == WaitEnd::dropped) return end;
        tell_position();
    }
}

ReplayEnd play_replay(Platform& display, const RunScript& script, int64_t length_ns,
                      const std::function<void()>& game_main, RunSetup setup,
                      const std::function<void(const ReplayPosition&)>& on_position,
                      const std::function<void(ReplayPlatform&)>& on_start) {
    ReplayPlatform replay(display, length_ns, on_position);
    if (on_start) on_start(replay);
    // Sorted once, so that a run played again to move back does not sort a long script again.
    RunScript sorted = script;
    std::stable_sort(
        sorted.keys.begin(), sorted.keys.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ns < b.time_ns; });
    setup.script = &sorted;
    for (;;) {
        setup.drawing = replay.begin_run() ? Drawing::when_read : Drawing::every_call;
        const int status = run_program(replay, game_main, setup);
        if (replay.take_restart()) continue;
        replay.show_reached_end();
        return {status, replay.quit_pending()};
    }
}

int64_t replay_length_ns(const RunScript& script) {
    // The end of the run: the time of the last wait, the program's end.
    class EndTime final : public RunObserver {
      public:
        void wait_started(const WaitStart& wait) override { time_ns = wait.time_ns; }
        int64_t time_ns = 0;
    } end_time;
    HeadlessPlatform platform;
    RunSetup setup{&end_time, &script};
    setup.drawing = Drawing::when_read;  // nobody looks at its frames
    run_program(
        platform, [] { play_plummet(); }, setup);
    return end_time.time_ns;
}
