// The game in its window, run after run: each run played is kept as a recording; after a run's
// end the window holds its last picture, dimmed, with what happened and what the keys do: jump
// again, watch this jump again, or quit.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/capture.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

struct WindowSession {
    bool once = false;                      // end with the first run, as a script wants
    std::optional<RunScript> replay;        // the first run watches this script
    std::unique_ptr<FrameCapture> capture;  // the first run's, or none
    std::FILE* record = nullptr;            // the first run's recording, taken over by the session
    std::string record_path;
};

// Runs the session in the platform's display and returns the exit status.
int run_window_session(Platform& platform, WindowSession session);
