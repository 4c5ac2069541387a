#include "app/window_session.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/end_screen.h"
#include "app/end_texts.h"
#include "app/kept_jumps.h"
#include "app/replay_control.h"
#include "app/replays.h"
#include "app/run_outputs.h"
#include "app/window_titles.h"
#include "message/report.h"
#include "runtime/program.h"
#include "script/script_file.h"

namespace {

enum class Choice : uint8_t { play, watch, watch_dropped, quit };

// The window's title through a run: the keys of a jump or the replay's name, and "paused" while
// the Pause key holds.
class TitleKeeper final : public RunObserver {
  public:
    TitleKeeper(Platform& platform, bool replay, std::string path)
        : platform_(platform), replay_(replay), path_(std::move(path)) {
        platform_.set_title(replay_ ? replay_title(path_) : jump_title());
    }
    void hold_changed(Hold hold) override {
        platform_.set_title(hold == Hold::began ? paused_title(replay_, path_)
                            : replay_           ? replay_title(path_)
                                                : jump_title());
    }

  private:
    Platform& platform_;
    bool replay_;
    std::string path_;
};

// The window's title through a replay under the player's keys: where it stands, its pace, and
// "paused" while it is paused or the Pause key holds it; set only when the text changes.
class ReplayTitle final : public RunObserver {
  public:
    ReplayTitle(Platform& platform, std::string path)
        : platform_(platform), path_(std::move(path)) {}
    void hold_changed(Hold hold) override {
        holding_ = hold == Hold::began;
        show();
    }
    void moved(const ReplayPosition& position) {
        position_ = position;
        show();
    }

  private:
    void show() {
        ReplayPosition shown = position_;
        shown.paused = shown.paused || holding_;
        std::string title = replay_position_title(path_, shown);
        if (title == shown_) return;
        shown_ = std::move(title);
        platform_.set_title(shown_);
    }

    Platform& platform_;
    std::string path_;
    ReplayPosition position_;
    bool holding_ = false;
    std::string shown_;
};

// The choice on the end screen. Keys of its grace are dropped; as the grace ends the title
// turns to the idle one, the sign that the keys choose from then on.
Choice wait_for_choice(Platform& platform) {
    const int64_t grace_end_ns = platform.now_ns() + kChoiceGraceNs;
    bool choosing = false;
    for (;;) {
        KeyInput key;
        const WaitEnd end = wait_for_key(platform, key, choosing ? kNoDeadline : grace_end_ns);
        if (end == WaitEnd::dropped) return Choice::watch_dropped;
        if (end == WaitEnd::quit) return Choice::quit;
        if (!choosing && platform.now_ns() >= grace_end_ns) {
            choosing = true;
            platform.set_title(idle_title());
        }
        if (end != WaitEnd::key_down || !choosing) continue;
        if ((key.modifiers & (kModAlt | kModCtrl)) != 0) continue;  // Alt+Enter: full screen
        switch (key.scan_code) {
            case ScanCode::space:
            case ScanCode::enter:
                return Choice::play;
            case ScanCode::r:
                return Choice::watch;
            case ScanCode::escape:
                return Choice::quit;
            default:
                break;
        }
    }
}

constexpr int kEndTextRow = 10;  // the title and its lines stand in the middle of the 25 rows

// A message on the end screen, whose glyphs are code page 437's: what is not ASCII shows as '?'.
std::string ascii(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return shown;
}

// A script to watch and the file it came from ("" for the jump just played, not kept).
struct Watchable {
    RunScript script;
    std::string path;
};

class Session {
  public:
    Session(Platform& platform, SessionSetup setup)
        : platform_(platform), setup_(std::move(setup)), keeper_(setup_.replays_folder) {
        if (setup_.replay) watched_ = Watchable{std::move(*setup_.replay), setup_.replay_path};
        next_ = setup_.replay ? RunKind::scripted : RunKind::jump;
    }

    int run() {
        State state = State::play;
        while (state != State::done) {
            switch (state) {
                case State::play:
                    state = play();
                    break;
                case State::end_screen:
                    state = end_screen();
                    break;
                case State::choice:
                    state = take_choice();
                    break;
                case State::done:
                    break;
            }
        }
        return status_;
    }

  private:
    enum class State : uint8_t { play, end_screen, choice, done };

    // One run, the first with the files asked for; then its end screen, the replay of a file
    // dropped on the window, or the session's end.
    State play() {
        const bool watching = next_ == RunKind::scripted;
        // A jump is recorded in memory to be watched again; a replay watched is at hand already.
        RunOutputs outputs(next_, &keeper_, watching ? InMemory::for_outputs : InMemory::recorded);
        if (runs_++ == 0) {
            // A replay watched is no jump of the player's: --record does not get it.
            OutputRequest first = setup_.outputs;
            if (watching) first.record.clear();
            add_file_outputs(outputs, first);
        }
        // A replay is under the player's keys (pace, pause, steps, moves), unless its frames
        // are being captured, which takes them all in their order.
        const bool captured = runs_ == 1 && !setup_.outputs.capture.empty();
        const bool controlled = watching && !captured;
        std::optional<TitleKeeper> title;
        ReplayTitle replay_title(platform_, watched_.path);
        if (controlled) {
            outputs.add_observer(&replay_title);
        } else {
            title.emplace(platform_, watching, watched_.path);
            outputs.add_observer(&*title);
        }
        if (const std::string error = outputs.open(); !error.empty()) {
            report(error);
            return end_session(kExitUsage);
        }
        bool quit_at_end = false;  // the window closed while the replay was held at its end
        RunOutputs::Runner replay;
        if (controlled) {
            replay = [&](const std::function<void()>& game, const RunSetup& setup) {
                const ReplayEnd end = play_replay(
                    platform_, watched_.script, replay_length_ns(watched_.script), game, setup,
                    [&replay_title](const ReplayPosition& at) { replay_title.moved(at); });
                quit_at_end = end.quit;
                return end.status;
            };
        }
        const RunReport run =
            outputs.play(platform_, watching ? &watched_.script : nullptr,
                         setup_.once ? DisplayAtEnd::close : DisplayAtEnd::keep,
                         watching ? EscapeInReplay::stops : EscapeInReplay::ignored, replay);
        report_run(run);
        if (quit_at_end) {
            platform_.close_display();
            return end_session(run.status);
        }
        return after_run(outputs, run, watching);
    }

    // What follows a run that ended: the session's end, the end screen, or a dropped file's
    // replay.
    State after_run(const RunOutputs& outputs, const RunReport& run, bool watched) {
        if (!run.error.empty()) failure_ = kExitUsage;
        if (run.ended_by_output) return end_session(kExitUsage);
        if (!watched) watched_ = {outputs.recording().script(), keeper_.kept_path()};
        // A run stopped by a file dropped on the window goes on with that file's replay; one
        // stopped by Esc, and a file that cannot be watched, end at the end screen.
        const bool stopped = outputs.end() == RunEnd::stopped;
        if (setup_.once || (outputs.end() != RunEnd::normal && !stopped))
            return end_session(run.status);
        if (!stopped) {
            text_ = {end_title(outputs.outcome(), watched), end_lines()};
        } else if (const std::string dropped = platform_.take_dropped_file(); dropped.empty()) {
            text_ = {"Replay stopped.", end_lines()};
        } else if (watch_file(dropped)) {
            return State::play;
        }
        last_screen_ = screen_state();
        return State::end_screen;
    }

    // The end screen, until the player chooses.
    State end_screen() {
        const EndScreen end = compose_end_screen(last_screen_, text_, kEndTextRow);
        platform_.present(end.frame());
        choice_ = wait_for_choice(platform_);
        return State::choice;
    }

    State take_choice() {
        switch (choice_) {
            case Choice::play:
                next_ = RunKind::jump;
                return State::play;
            case Choice::watch:
                next_ = RunKind::scripted;
                return State::play;
            case Choice::watch_dropped:
                return watch_file(platform_.take_dropped_file()) ? State::play : State::end_screen;
            case Choice::quit:
                break;
        }
        platform_.close_display();
        return end_session(kExitNormal);
    }

    // Takes the file as the next run's replay; when it cannot be watched, the end screen says
    // why instead.
    bool watch_file(const std::string& path) {
        RunScript script;
        if (const std::string error = read_script(path, "replay", script); !error.empty()) {
            report(error);
            text_ = {"Cannot watch that file.", {ascii(error)}};
            for (std::string& line : end_lines())
                text_.lines.push_back(std::move(line));
            return false;
        }
        watched_ = {std::move(script), path};
        next_ = RunKind::scripted;
        return true;
    }

    // What the end screen says under its title: the tally of the kept jumps, when there is a
    // folder of them, and the keys.
    std::vector<std::string> end_lines() const {
        std::vector<std::string> lines;
        if (!setup_.replays_folder.empty())
            lines.push_back(tally_text(kept_jumps_tally(list_kept_jumps(setup_.replays_folder))));
        for (const char* line : {"", "Space or Enter  jump again",
                                 "R               watch this jump again", "Esc             quit"})
            lines.emplace_back(line);
        return lines;
    }

    // The session's status: an output that failed in any run makes it 2.
    State end_session(int status) {
        status_ = failure_ != 0 ? failure_ : status;
        return State::done;
    }

    Platform& platform_;
    SessionSetup setup_;
    ReplayKeeper keeper_;
    RunKind next_ = RunKind::jump;
    Watchable watched_;  // what R watches: the last jump, or the replay last watched
    int runs_ = 0;
    int failure_ = 0;  // kExitUsage once an output has failed
    int status_ = kExitNormal;
    EndText text_;
    ScreenState last_screen_;
    Choice choice_ = Choice::quit;
};

}  // namespace

int run_window_session(Platform& platform, SessionSetup setup) {
    return Session(platform, std::move(setup)).run();
}
