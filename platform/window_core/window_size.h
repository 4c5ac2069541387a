// The sizes a window backend gives its window: at the start, a usual 4:3 size that fits the room
// the desktop leaves it; and the least it may be made, at which the letterboxed picture is
// still shown at 1:1 or larger, every pixel of the game a whole pixel of the display.
#pragma once

struct WindowSize {
    int width_px = 0;
    int height_px = 0;
};

// The least window in which the 4:3 picture is 640 pixels wide (and 480 rows high, at least
// its 350), in points of pixels_per_point display pixels each, rounded up.
WindowSize minimum_window_size(double pixels_per_point = 1.0);

// The first of 1280 x 960, 1024 x 768, 800 x 600 and 640 x 480, each times scale (the display's
// pixels per point), that fits the room; else the least window, minimum_window_size(): a
// desktop that small shows the window in part rather than the picture mangled.
WindowSize initial_window_size(int room_width_px, int room_height_px, double scale = 1.0);
