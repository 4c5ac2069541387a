// The game in its window, run after run, as a small state machine: a run is played (with its
// outputs, run_outputs.h), its end screen shown (the last picture, dimmed, with what happened,
// the player's tally and the keys), and the player's choice taken: jump again, watch this jump
// again, or quit. The title bar says the keys, that the jump is paused, or which jump a replay
// shows; Esc stops a replay, and a file dropped on the window is watched at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/file_outputs.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

struct SessionSetup {
    bool once = false;                // end with the first run, as a script wants
    std::optional<RunScript> replay;  // the first run watches this script
    std::string replay_path;          // its file, named in the title
    OutputRequest outputs;            // the first run's files
    std::string replays_folder;       // where the runs played are kept, or "" for nowhere
};

// Keys that come this soon after the end screen is shown were meant for the run (a key pressed
// again and again on the crash screen) and are not taken as a choice; the title keeps the run's
// until then, and says idle_title() from then on.
inline constexpr int64_t kChoiceGraceNs = 500'000'000;

// Runs the session in the platform's display and returns the exit status.
int run_window_session(Platform& platform, SessionSetup setup);
