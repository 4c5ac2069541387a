// The window of the build with the Win32 backend.
#include "app/window.h"
#include "platform/win32/win32_platform.h"

std::unique_ptr<Platform> make_window_platform(WindowStart start) {
    return make_win32_platform(start);
}
