// The window's icon from the compiled-in table.
#include "platform/sdl/window_icon.h"

#include <SDL.h>

void set_window_icon(SDL_Window* window) {
    // SDL only reads the pixels: it copies them into the window's icon property at once.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(kWindowIconArgb), kWindowIconSidePx, kWindowIconSidePx, 32,
        kWindowIconSidePx * static_cast<int>(sizeof kWindowIconArgb[0]), SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;  // no icon is no reason not to play
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
