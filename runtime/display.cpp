/*
 * Holds the run's one platform pointer and whether its display is open. attach_display() must come
 * before open_display_once(), which uses the pointer unchecked; showing and closing do nothing
 * while the display is closed.
 */
#include "runtime/display.h"

#include "runtime/platform.h"

namespace {

struct Display {
    Platform* platform = nullptr;
    bool open = false;
};
Display g_display;

}  // namespace

void attach_display(Platform& platform) {
    g_display = {&platform, false};
}

void detach_display() {
    g_display = {};
}

bool open_display_once() {
    if (!g_display.open) g_display.open = g_display.platform->open_display();
    return g_display.open;
}

void show_frame(const Frame& frame) {
    if (g_display.open) g_display.platform->present(frame);
}

void close_display_once() {
    if (!g_display.open) return;
    g_display.open = false;
    g_display.platform->close_display();
}
