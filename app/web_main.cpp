// The web build's entry: the page calls plummet_start at load and for "Play again", and
// plummet_touch whenever its touch buttons held change. A run
// returns to the page at its first wait and goes on from the page's event loop; when the program
// ends, the canvas is blank and the page hears of it.
#include "game/descent.h"
#include "platform/web/web_platform.h"
#include "runtime/program.h"

namespace {
bool g_running = false;  // one run at a time
}  // namespace

extern "C" __attribute__((used)) void plummet_start() {
    if (g_running) return;
    g_running = true;
    run_program(attach_web_platform(), [] { play_plummet(); });
    g_running = false;
    report_run_ended();
}

extern "C" __attribute__((used)) void plummet_touch(int held_bits) {
    set_touch_controls(static_cast<unsigned>(held_bits));
}
