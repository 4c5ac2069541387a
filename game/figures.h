// The game's figures: each a fixed table of drawing calls around a reference point, drawn by one
// interpreter, with the display's sixteen colours named once. The descent draws the jumper, the
// open canopy, a cloud and an obstacle (the landing act the jumper and the canopy too); the
// title act draws its face from such a table.
#pragma once

#include <cstdint>
#include <span>

// The colour indices of the game's drawing calls, by their colour in the default palette.
enum class PaletteColor : int16_t {
    black = 0,
    background = 0,  // index 0, whatever the palette makes it: the sky during the descent
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    magenta = 5,
    brown = 6,
    light_grey = 7,
    dark_grey = 8,
    light_blue = 9,
    light_green = 10,
    light_cyan = 11,
    light_red = 12,
    light_magenta = 13,
    yellow = 14,
    white = 15,
};

constexpr int16_t color_index(PaletteColor color) {
    return static_cast<int16_t>(color);
}

// One drawing call relative to the reference point.
struct FigureStep {
    enum class Op : uint8_t {
        circle,  // outline, centre (x1, y1), radius x2
        disc,    // the circle's outline, then a paint from its centre up to it
        paint,   // fill from (x1, y1) up to the border of its colour
        box,     // filled box, corners (x1, y1) and (x2, y2)
        line,    // from (x1, y1) to (x2, y2)
    };
    Op op = Op::circle;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    PaletteColor color = PaletteColor::black;
};

// Makes the steps' drawing calls, in order, around (x, y).
void draw_figure(std::span<const FigureStep> steps, int16_t x, int16_t y);

void draw_jumper(int16_t x, int16_t y);
void draw_canopy(int16_t x, int16_t y);
void draw_cloud(int16_t left_x, int16_t y);
void draw_obstacle(int16_t x, int16_t y);
