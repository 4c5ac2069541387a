// The screen and drawing services: one 640 x 350 screen of colour indices with its palette,
// the text cursor on an 80 x 25 grid, and the drawing operations the game calls. Every call
// either does its work or ends the program with a run-time error.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/frame.h"

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellWidthPx = 8;
inline constexpr int kCellHeightPx = 14;

// The palette that entering the mode loads.
inline constexpr std::array<ColorValue, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                               56, 57, 58, 59, 60, 61, 62, 63};

struct ScreenState {
    std::array<ColorIndex, kScreenWidthPx * kScreenHeightPx> pixels{};
    std::array<ColorValue, 16> palette = kDefaultPalette;
    ColorIndex foreground = 15;
    uint8_t cursor_row = 1;     // 1..25
    uint8_t cursor_column = 1;  // 1..81; 81 only right after writing in column 80
    int16_t last_x = 320;
    int16_t last_y = 175;
    bool mode_set = false;
};

// The one screen of the run, read-only (for presenting, capture and tests).
const ScreenState& screen_state();
// Puts the screen back to its state at program start (text mode, nothing drawn, every call
// drawn).
void reset_screen_state();

// Which drawing calls reach the pixels: every one, or, for a run whose frames nobody looks at
// (only its waits and its end are wanted), only those that something reads. The outlines, lines,
// boxes and characters are then held back until a paint or the text window's scroll reads the
// pixels, when they are drawn in order, and dropped when the screen is cleared before that: the
// paints, and so the run, come out exactly the same, but the frames shown hold only what was
// read. Each call's checks and run-time errors stay where the call is.
enum class Drawing : uint8_t { every_call, when_read };
void set_drawing(Drawing drawing);
// The screen as the display shows it now, with the number of each row's latest change
// (Frame::row_changes), so that a display learns which rows changed since a frame it showed.
Frame current_frame();

void set_screen_mode();
void set_colors(int16_t foreground, int16_t background);
void clear_screen();
void set_text_cursor(int16_t row, int16_t column);
void print_integer(int16_t value);
void print_line(std::string_view text);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void draw_circle(int16_t cx, int16_t cy, float radius, int16_t color);
void paint(int16_t x, int16_t y, int16_t color);
