// The window of the build with the SDL2 backend.
#include "app/window.h"
#include "platform/sdl/sdl_platform.h"

std::unique_ptr<Platform> make_window_platform(WindowStart start) {
    return make_sdl_platform(start);
}
