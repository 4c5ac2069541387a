#include "app/front_end.h"

#include <memory>

#include "app/capture.h"
#include "app/command.h"
#include "app/end_screen.h"
#include "app/end_texts.h"
#include "app/observers.h"
#include "app/outputs.h"
#include "app/recording.h"
#include "app/replays.h"
#include "game/descent.h"
#include "runtime/program.h"

namespace {

enum class Choice : uint8_t { play, watch, quit };

Choice wait_for_choice(Platform& platform) {
    const int64_t shown_ns = platform.now_ns();
    for (;;) {
        const std::optional<KeyInput> key = wait_for_key(platform);
        if (!key) return Choice::quit;
        if (platform.now_ns() - shown_ns < kChoiceGraceNs) continue;
        if ((key->modifiers & (kModAlt | kModCtrl)) != 0) continue;  // Alt+Enter: full screen
        switch (key->scan_code) {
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

constexpr int kEndTextRow = 10;  // the five lines stand in the middle of the 25 rows

// What the end screen says under its title.
const std::vector<std::string> kEndKeyLines = {"", "Space or Enter  jump again",
                                               "R               watch this jump again",
                                               "Esc             quit"};

}  // namespace

int run_window_session(Platform& platform, WindowSession session) {
    bool watch = session.replay.has_value();
    RunScript watched = session.replay.value_or(RunScript{});
    bool first = true;
    int failure = 0;  // set when a capture or a recording could not be written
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

        const RunSetup setup{&observers, watch ? &watched : nullptr,
                             session.once ? DisplayAtEnd::close : DisplayAtEnd::keep};
        const int status = run_program(
            platform, [&observers] { play_plummet(&observers); }, setup);

        if (capture) {
            capture->finish();
            if (!capture->error().empty()) {
                report(capture->error());
                failure = kExitUsage;
            }
        }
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
        if (!watch) watched = recording.script();
        first = false;
        if (session.once || outcome.end() != RunEnd::normal) return failure != 0 ? failure : status;

        const JumpResult result =
            outcome.last_act() == Act::landing ? JumpResult::landed : JumpResult::crashed;
        const EndScreen end = compose_end_screen(
            screen_state(), EndText{end_title(result, watch), kEndKeyLines}, kEndTextRow);
        platform.present(end.frame());
        const Choice choice = wait_for_choice(platform);
        if (choice == Choice::quit) {
            platform.close_display();
            return failure != 0 ? failure : kExitNormal;
        }
        watch = choice == Choice::watch;
    }
}
