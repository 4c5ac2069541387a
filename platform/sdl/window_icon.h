// The window's icon: the game's icon (data/plummet.svg) rendered at build time and compiled in
// by tools/make_icon, handed to the desktop when the window opens.
#pragma once

#include <cstdint>

struct SDL_Window;

constexpr int kWindowIconSidePx = 64;
// 0xAARRGGBB words, straight alpha, row by row from the top left.
extern const uint32_t kWindowIconArgb[kWindowIconSidePx * kWindowIconSidePx];

// Sets the icon that window lists and task bars show for the window (on X11 _NET_WM_ICON).
void set_window_icon(SDL_Window* window);
