// The rectangles of a scaled picture that a frame writer reports as changed, so that a window
// sends only those to the screen.
#pragma once

// A rectangle of output pixels.
struct PixelRect {
    int left_px = 0;
    int top_px = 0;
    int width_px = 0;
    int height_px = 0;
};
