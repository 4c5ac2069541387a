// The web build's entry: the page calls plummet_start at load and for "Play again", and
// plummet_touch whenever its touch buttons held change. A run
// returns to the page at its first wait and goes on from the page's event loop; when the program
// ends, the canvas holds the run's last picture, dimmed, with what happened, and the page hears
// of it.
#include "app/end_screen.h"
#include "app/observers.h"
#include "game/descent.h"
#include "platform/web/web_platform.h"
#include "runtime/program.h"

namespace {
bool g_running = false;         // one run at a time
constexpr int kEndTextRow = 6;  // above the page's "Play again", which stands in the middle
}  // namespace

extern "C" __attribute__((used)) void plummet_start() {
    if (g_running) return;
    g_running = true;
    Platform& platform = attach_web_platform();
    Outcome outcome;
    Observers observers;
    observers.add(static_cast<RunObserver*>(&outcome));
    observers.add(static_cast<PlayObserver*>(&outcome));
    run_program(
        platform, [&observers] { play_plummet(&observers); },
        RunSetup{&observers, nullptr, DisplayAtEnd::keep});
    if (outcome.end() == RunEnd::normal) {
        const bool landed = outcome.last_act() == Act::landing;
        const EndText text{landed ? "You survived!" : "You crashed.", {}};
        const EndScreen end = compose_end_screen(screen_state(), text, kEndTextRow);
        platform.present(end.frame());
    }
    g_running = false;
    report_run_ended();
}

extern "C" __attribute__((used)) void plummet_touch(int held_bits) {
    set_touch_controls(static_cast<unsigned>(held_bits));
}
