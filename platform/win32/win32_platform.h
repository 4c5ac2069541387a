// The Win32 window backend: the picture at 4:3 in a resizable, letterboxed window of the Win32
// API, keys from its key and character messages, and waits on its message queue and a
// high-resolution waitable timer.
#pragma once

#include <memory>

#include "platform/window_core/window_start.h"
#include "runtime/platform.h"

std::unique_ptr<Platform> make_win32_platform(WindowStart start);
