#include "app/front_end.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/command.h"
#include "app/end_screen.h"
#include "app/end_texts.h"
#include "app/kept_jumps.h"
#include "app/observers.h"
#include "app/outputs.h"
#include "app/recording.h"
#include "app/replay_control.h"
#include "app/replays.h"
#include "app/window_titles.h"
#include "game/descent.h"
#include "runtime/program.h"

namespace {

enum class Choice : uint8_t { play, watch, watch_dropped, quit };

// The window's title through a run: the keys of a jump or the replay's name, and "paused" while
// the Pause key holds.
class TitleKeeper final : public RunObserver {
  public:
    TitleKeeper(Platform& platform, bool replay, const std::string& path)
        : platform_(platform), replay_(replay), path_(path) {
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
    const std::string& path_;
};

// The window's title through a replay under the player's keys: where it stands, its pace, and
// "paused" while it is paused or the Pause key holds it; set only when the text changes.
class ReplayTitle final : public RunObserver {
  public:
    ReplayTitle(Platform& platform, const std::string& path) : platform_(platform), path_(path) {}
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
    const std::string& path_;
    ReplayPosition position_;
    bool holding_ = false;
    std::string shown_;
};

Choice wait_for_choice(Platform& platform) {
    const int64_t shown_ns = platform.now_ns();
    for (;;) {
        KeyInput key;
        const WaitEnd end = wait_for_key(platform, key);
        if (end == WaitEnd::dropped) return Choice::watch_dropped;
        if (end != WaitEnd::key_down) return Choice::quit;
        if (platform.now_ns() - shown_ns < kChoiceGraceNs) continue;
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

// What the end screen says under its title: the tally of the kept jumps, when there is a
// folder of them, and the keys.
std::vector<std::string> end_lines(const std::string& replays_folder) {
    std::vector<std::string> lines;
    if (!replays_folder.empty())
        lines.push_back(tally_text(tally_of(list_kept_jumps(replays_folder))));
    for (const char* line : {"", "Space or Enter  jump again",
                             "R               watch this jump again", "Esc             quit"})
        lines.emplace_back(line);
    return lines;
}

// A message on the end screen, whose glyphs are code page 437's: what is not ASCII shows as '?'.
std::string ascii(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return shown;
}

// The end screen after a file dropped on the window that cannot be watched.
EndText cannot_watch_text(const std::string& error, const std::string& replays_folder) {
    EndText text{"Cannot watch that file.", {ascii(error)}};
    for (std::string& line : end_lines(replays_folder))
        text.lines.push_back(std::move(line));
    return text;
}

}  // namespace

int run_window_session(Platform& platform, WindowSession session) {
    bool watch = session.replay.has_value();
    RunScript watched = session.replay.value_or(RunScript{});
    std::string watched_path = session.replay_path;  // "" for the jump just played, not kept
    bool first = true;
    int failure = 0;  // set when a capture or a recording could not be written
    // Takes a file dropped on the window as the next run's replay; the message when it cannot.
    const auto watch_dropped = [&watch, &watched,
                                &watched_path](const std::string& dropped) -> std::string {
        RunScript script;
        std::string error = read_script(dropped, "replay", script);
        if (!error.empty()) {
            report(error);
            return error;
        }
        watch = true;
        watched = std::move(script);
        watched_path = dropped;
        return {};
    };
    ReplayKeeper keeper(session.replays_folder);
    for (;;) {
        Observers observers;
        Recording recording;
        // The first run's outputs, the recording's file first: one that cannot take its first
        // line ends the run before anything else is written.
        std::unique_ptr<RecordFile> record;
        if (first && !watch && !session.record_path.empty()) {
            record = std::make_unique<RecordFile>(session.record_path, recording);
            observers.add(record.get());
        }
        Outcome outcome;
        observers.add(static_cast<RunObserver*>(&outcome));
        observers.add(static_cast<PlayObserver*>(&outcome));
        std::unique_ptr<FrameCapture> capture;
        if (first && !session.capture_folder.empty()) {
            capture = std::make_unique<FrameCapture>(session.capture_folder);
            observers.add(static_cast<RunObserver*>(capture.get()));
            observers.add(static_cast<PlayObserver*>(capture.get()));
        }
        if (!watch) {
            observers.add(&keeper);
            observers.add(&recording);
        }
        // A replay is under the player's keys (pace, pause, steps, moves), unless its frames
        // are being captured, which takes them all in their order.
        const bool controlled = watch && capture == nullptr;
        std::optional<TitleKeeper> title;
        ReplayTitle replay_title(platform, watched_path);
        if (controlled) {
            observers.add(&replay_title);
        } else {
            title.emplace(platform, watch, watched_path);
            observers.add(&*title);
        }

        RunSetup setup{&observers, watch ? &watched : nullptr,
                       session.once ? DisplayAtEnd::close : DisplayAtEnd::keep};
        setup.escape = watch ? EscapeInReplay::stops : EscapeInReplay::ignored;
        const auto game = [&observers] { play_plummet(&observers); };
        int status = 0;
        if (controlled) {
            const ReplayEnd end = play_replay(
                platform, watched, replay_length_ns(watched), game, setup,
                [&replay_title](const ReplayPosition& position) { replay_title.moved(position); });
            if (end.quit) {  // the window was closed while the replay was held at its end
                platform.close_display();
                return failure != 0 ? failure : end.status;
            }
            status = end.status;
        } else {
            status = run_program(platform, game, setup);
        }

        if (capture) {
            capture->finish();
            if (!capture->error().empty()) {
                report(capture->error());
                failure = kExitUsage;
            }
        }
        if (!watch) recording.end(outcome.word());
        recording.finish();
        std::string record_error = record ? record->finish() : "";
        if (record_error.empty()) record_error = recording.error();  // a key-down without a name
        if (!record_error.empty()) {
            report(record_error);
            failure = kExitUsage;
        }
        if (!watch) keeper.end_run(outcome.word());
        // The replays folder is the program's own keeping: what went wrong with it is told once
        // and fails nothing.
        if (const std::string warning = keeper.take_warning(); !warning.empty()) report(warning);
        if (record && record->ended_run()) return kExitUsage;
        const bool was_watched = watch;
        if (!watch) {
            watched = recording.script();
            watched_path = keeper.kept_path();
        }
        first = false;
        const bool stopped = outcome.end() == RunEnd::stopped;
        if (session.once || (outcome.end() != RunEnd::normal && !stopped))
            return failure != 0 ? failure : status;

        // A run stopped by a file dropped on the window goes on with that file's replay; one
        // stopped by Esc, and a file that cannot be watched, end at the end screen.
        EndText text;
        if (stopped) {
            const std::string dropped = platform.take_dropped_file();
            if (dropped.empty()) {
                text = {"Replay stopped.", end_lines(session.replays_folder)};
            } else if (const std::string error = watch_dropped(dropped); !error.empty()) {
                text = cannot_watch_text(error, session.replays_folder);
            } else {
                continue;
            }
        } else {
            const JumpResult result =
                outcome.last_act() == Act::landing ? JumpResult::landed : JumpResult::crashed;
            text = {end_title(result, was_watched), end_lines(session.replays_folder)};
        }
        const ScreenState last_screen = screen_state();
        Choice choice = Choice::quit;
        for (;;) {
            platform.set_title(idle_title());
            const EndScreen end = compose_end_screen(last_screen, text, kEndTextRow);
            platform.present(end.frame());
            choice = wait_for_choice(platform);
            if (choice != Choice::watch_dropped) break;
            const std::string error = watch_dropped(platform.take_dropped_file());
            if (error.empty()) break;
            text = cannot_watch_text(error, session.replays_folder);
        }
        if (choice == Choice::quit) {
            platform.close_display();
            return failure != 0 ? failure : kExitNormal;
        }
        if (choice == Choice::play) watch = false;
        if (choice == Choice::watch) watch = true;
    }
}
