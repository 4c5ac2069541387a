#include "app/front_end.h"

#include <memory>

#include "app/capture.h"
#include "app/end_screen.h"
#include "app/observers.h"
#include "app/recording.h"
#include "app/replays.h"
#include "game/descent.h"
#include "runtime/program.h"

namespace {

constexpr int kExitFailure = 2;
// Keys that come this soon after the end screen is shown were meant for the run (a key pressed
// again and again on the crash screen) and are not taken as a choice.
constexpr int64_t kChoiceGraceNs = 500'000'000;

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

EndText end_text(const Outcome& outcome, bool watched) {
    const bool landed = outcome.last_act() == Act::landing;
    std::string title = landed ? "You survived!" : "You crashed.";
    if (watched)
        title = landed ? "End of the replay: you survived!" : "End of the replay: you crashed.";
    return {title,
            {"", "Space or Enter  jump again", "R               watch this jump again",
             "Esc             quit"}};
}

constexpr int kEndTextRow = 10;  // the five lines stand in the middle of the 25 rows

}  // namespace

int run_window_session(Platform& platform, WindowSession session) {
    std::string replays_error;
    const std::string replays = replays_folder(replays_error);
    if (replays.empty())
        std::fprintf(stderr, "plummet: the jumps are not kept as recordings: %s\n",
                     replays_error.c_str());
    ReplayKeeper keeper(replays);

    bool watch = session.replay.has_value();
    RunScript watched = session.replay.value_or(RunScript{});
    bool first = true;
    int failure = 0;  // set when a capture or a recording could not be written
    for (;;) {
        Observers observers;
        Outcome outcome;
        observers.add(static_cast<RunObserver*>(&outcome));
        observers.add(static_cast<PlayObserver*>(&outcome));
        std::unique_ptr<FrameCapture> capture = std::move(session.capture);
        if (capture) {
            observers.add(static_cast<RunObserver*>(capture.get()));
            observers.add(static_cast<PlayObserver*>(capture.get()));
        }
        Recording recording;
        if (!watch) {
            if (first && session.record != nullptr)
                recording.add_file(session.record, session.record_path);
            observers.add(&keeper);
            observers.add(&recording);
        }
        session.record = nullptr;  // the recording has it now, or it is for the first run only

        const RunSetup setup{&observers, watch ? &watched : nullptr,
                             session.once ? DisplayAtEnd::close : DisplayAtEnd::keep};
        const int status = run_program(
            platform, [&observers] { play_plummet(&observers); }, setup);

        if (capture) {
            capture->finish();
            if (!capture->error().empty()) {
                std::fprintf(stderr, "plummet: %s\n", capture->error().c_str());
                failure = kExitFailure;
            }
        }
        recording.finish();
        if (!recording.error().empty()) {
            std::fprintf(stderr, "plummet: %s\n", recording.error().c_str());
            failure = kExitFailure;
        }
        if (!watch) keeper.end_run(outcome.word());
        // The replays folder is the program's own keeping: what went wrong with it is told once
        // and fails nothing.
        if (const std::string warning = keeper.take_warning(); !warning.empty())
            std::fprintf(stderr, "plummet: %s\n", warning.c_str());
        if (!watch) watched = recording.script();
        first = false;
        if (session.once || outcome.end() != RunEnd::normal) return failure != 0 ? failure : status;

        const EndScreen end =
            compose_end_screen(screen_state(), end_text(outcome, watch), kEndTextRow);
        platform.present(end.frame());
        const Choice choice = wait_for_choice(platform);
        if (choice == Choice::quit) {
            platform.close_display();
            return failure != 0 ? failure : kExitNormal;
        }
        watch = choice == Choice::watch;
    }
}
