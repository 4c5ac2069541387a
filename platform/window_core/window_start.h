// How a window backend shows the game at the start: in a window or filling the screen, and how
// it scales the picture. Shared by the window backends and by the command line, which picks them.
#pragma once

#include <cstdint>

#include "platform/scaling/scale_mode.h"

enum class StartShown : uint8_t { windowed, fullscreen };

struct WindowStart {
    StartShown shown = StartShown::windowed;
    ScaleMode scale = ScaleMode::sharp;
};
