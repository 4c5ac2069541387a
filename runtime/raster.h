// Integer rasterisers behind the drawing services: clipped lines with the quarter-step rule,
// clamped boxes, ellipse outlines of aspect 187/256 and a 4-connected scan-line fill. They work
// on any canvas so that tests can check every pixel of a small one.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/frame.h"

// The columns [first[y], end[y]) that each row of a canvas may have been written in, kept as two
// arrays of height_px so that a rasteriser widens many rows at once; a row with none holds
// kNoFirstColumn and 0.
struct WrittenColumns {
    int16_t* first = nullptr;
    int16_t* end = nullptr;
};
inline constexpr int16_t kNoFirstColumn = INT16_MAX;

// A canvas narrower than 32768 pixels.
struct Canvas {
    ColorIndex* pixels = nullptr;  // height_px rows of width_px, row-major
    int width_px = 0;
    int height_px = 0;
    // When set, each rasteriser widens it to take in every row it may have written.
    RowSpan* rows_written = nullptr;
    // When set, each rasteriser widens the columns of every row it may have written in to take
    // in every column it may have written there.
    WrittenColumns* columns_written = nullptr;
};

// Vertical scaling of the mode's aspect: S(v) = floor((187 v + 128) / 256).
int aspect_scale(int v);

// Straight line, both end points included, clipped to the canvas.
void raster_line(Canvas canvas, int x1, int y1, int x2, int y2, ColorIndex color);
// Filled box with the two points as opposite corners, clamped to the canvas.
void raster_box(Canvas canvas, int x1, int y1, int x2, int y2, ColorIndex color);
// Ellipse outline of horizontal radius r >= 0 (vertical S(r)); off-canvas pixels are skipped.
void raster_ellipse(Canvas canvas, int cx, int cy, int r, ColorIndex color);

// A pending run of the fill: its row, left end, length and the direction it goes on in.
struct FillRun {
    int16_t y = 0;
    int16_t left_x = 0;
    int16_t length = 0;
    int8_t dy = 0;
};

enum class FillResult : uint8_t { done, out_of_queue };

// Boundary fill from (x, y) with border colour = paint colour, 4-connected. The queue of
// pending runs is the given storage; when it is full the fill stops with out_of_queue.
FillResult raster_paint(Canvas canvas, int x, int y, ColorIndex color, std::span<FillRun> queue);

// Draws one 8 x 14 character cell: glyph pixels in foreground, the rest in 0.
void raster_glyph(Canvas canvas, int left_x, int top_y, uint8_t character, ColorIndex foreground);
