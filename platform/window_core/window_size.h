// The size a window backend gives its window at the start: a usual 4:3 size that fits the room
// the desktop leaves it.
#pragma once

struct WindowSize {
    int width_px = 0;
    int height_px = 0;
};

// The first of 1280 x 960, 1024 x 768, 800 x 600 and 640 x 480, each times scale (the display's
// pixels per point), that fits the room; else the largest 4:3 size that does, but 240 rows at
// least.
WindowSize initial_window_size(int room_width_px, int room_height_px, double scale = 1.0);
