// The window of the plummet program, from the backend that the build chose
// (PLUMMET_WINDOW_BACKEND): the SDL2 window, or the Win32 one on Windows.
#pragma once

#include "platform/window_core/window_backend.h"
