// The window of the plummet program, from the backend that the build chose
// (PLUMMET_WINDOW_BACKEND): the SDL2 window, or the Win32 one on Windows.
#pragma once

#include <memory>

#include "platform/window_core/window_start.h"
#include "runtime/platform.h"

std::unique_ptr<Platform> make_window_platform(WindowStart start);
