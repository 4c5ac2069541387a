// The factory of the window program's backend: each window backend defines it in its library,
// plummet_NAME, and the build links the one that PLUMMET_WINDOW_BACKEND names.
#pragma once

#include <memory>

#include "platform/window_core/window_start.h"
#include "runtime/platform.h"

// The backend's window, not yet open (the first frame opens it, open_display).
std::unique_ptr<Platform> make_window_platform(WindowStart start);
