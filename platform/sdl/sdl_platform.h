// The SDL2 window backend: the picture at 4:3 in a resizable, letterboxed window, keys from
// SDL's key events, and waits on SDL's event queue.
#pragma once

#include <memory>

#include "platform/window_core/window_start.h"
#include "runtime/platform.h"

std::unique_ptr<Platform> make_sdl_platform(WindowStart start);
