// How a window backend shows the game at the start: in a window, or filling the screen. Shared
// by the window backends and by the command line, which picks one.
#pragma once

#include <cstdint>

enum class WindowStart : uint8_t { windowed, fullscreen };
