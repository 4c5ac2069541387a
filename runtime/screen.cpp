#include "runtime/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/display.h"
#include "runtime/program_end.h"
#include "runtime/raster.h"

namespace {

ScreenState g_screen;

// What the screen's changes wrote, so that a display is told the rows that changed and a clear
// blanks only the rows that were drawn in. Every change has a number, one more than the last.
struct RowChanges {
    uint64_t latest = 1;
    std::array<uint64_t, kScreenHeightPx> rows{};  // the latest change that wrote in each row
    std::array<bool, kScreenHeightPx> inked{};     // rows that may hold another index than 0
};
RowChanges g_changes;

// Notes a change that wrote in the rows.
void note_change(RowSpan rows) {
    if (rows.empty()) return;
    const uint64_t change = ++g_changes.latest;
    for (int y = rows.first_row; y < rows.end_row; ++y) {
        g_changes.rows[static_cast<size_t>(y)] = change;
        g_changes.inked[static_cast<size_t>(y)] = true;
    }
}

// Pending runs of paint. A fill of a region whose rows are each one stretch (the whole
// screen, a box, the inside of an ellipse outline, anything convex) paints each row once and
// never has more than four runs waiting; the game's fills of its thin figures need fewer than
// ten. 512 runs (4 KB) leave a wide margin over both, and only a maze-like region with hundreds
// of separate stretches at the same distance from the start can use them up.
constexpr size_t kPaintQueueRuns = 512;
FillRun g_paint_queue[kPaintQueueRuns];

constexpr int kTextWindowRows = 24;

// The screen as the rasterisers' canvas, noting the rows they write in.
Canvas screen_canvas(RowSpan& rows_written) {
    return Canvas{g_screen.pixels.data(), kScreenWidthPx, kScreenHeightPx, &rows_written};
}

// A drawing call held back under Drawing::when_read: its rasteriser and arguments.
struct HeldDraw {
    enum class Kind : uint8_t { line, box, ellipse, glyph };
    Kind kind = Kind::line;
    int16_t a = 0, b = 0, c = 0, d = 0;  // line, box: the two points; ellipse: centre, radius;
                                         // glyph: left, top, character
    ColorIndex color = 0;
};

// A descent frame holds about 110 calls; a longer stretch is drawn when the store is full.
constexpr size_t kHeldDraws = 256;
HeldDraw g_held[kHeldDraws];
size_t g_held_count = 0;
Drawing g_drawing = Drawing::every_call;

void draw_now(const HeldDraw& draw) {
    RowSpan written;
    const Canvas canvas = screen_canvas(written);
    switch (draw.kind) {
        case HeldDraw::Kind::line:
            raster_line(canvas, draw.a, draw.b, draw.c, draw.d, draw.color);
            break;
        case HeldDraw::Kind::box:
            raster_box(canvas, draw.a, draw.b, draw.c, draw.d, draw.color);
            break;
        case HeldDraw::Kind::ellipse:
            raster_ellipse(canvas, draw.a, draw.b, draw.c, draw.color);
            break;
        case HeldDraw::Kind::glyph:
            raster_glyph(canvas, draw.a, draw.b, static_cast<uint8_t>(draw.c), draw.color);
            break;
    }
    note_change(written);
}

// The calls held back, drawn in their order: before anything reads the pixels.
void draw_held() {
    for (size_t i = 0; i < g_held_count; ++i)
        draw_now(g_held[i]);
    g_held_count = 0;
}

void draw(const HeldDraw& call) {
    if (g_drawing == Drawing::every_call) {
        draw_now(call);
        return;
    }
    if (g_held_count == kHeldDraws) draw_held();
    g_held[g_held_count++] = call;
}

// Every pixel to 0, writing only the rows that were drawn in: what is held back would never be
// seen.
void blank_screen() {
    g_held_count = 0;
    const uint64_t change = ++g_changes.latest;
    for (size_t y = 0; y < g_changes.inked.size(); ++y) {
        if (!g_changes.inked[y]) continue;
        std::memset(g_screen.pixels.data() + y * kScreenWidthPx, 0, kScreenWidthPx);
        g_changes.rows[y] = change;
        g_changes.inked[y] = false;
    }
}

void require_graphics_mode() {
    if (!g_screen.mode_set) fatal_error(RunError::illegal_function_call);
}

// The colour argument of the drawing operations: -1 is the foreground, otherwise only the
// low 8 bits count and anything above 15 draws in 15.
ColorIndex drawing_color(int16_t color) {
    if (color == -1) return g_screen.foreground;
    const uint8_t low_bits = static_cast<uint8_t>(color);
    return static_cast<ColorIndex>(std::min<uint8_t>(low_bits, 15));
}

void move_last_point(int16_t x, int16_t y) {
    g_screen.last_x = x;
    g_screen.last_y = y;
}

void home_cursor_and_last_point() {
    g_screen.cursor_row = 1;
    g_screen.cursor_column = 1;
    move_last_point(kScreenWidthPx / 2, kScreenHeightPx / 2);
}

// Moves text rows 2..24 up one row and blanks row 24; row 25 stays.
void scroll_text_window() {
    draw_held();
    ColorIndex* pixels = g_screen.pixels.data();
    const size_t row_bytes = static_cast<size_t>(kCellHeightPx) * kScreenWidthPx;
    std::memmove(pixels, pixels + row_bytes, (kTextWindowRows - 1) * row_bytes);
    std::memset(pixels + (kTextWindowRows - 1) * row_bytes, 0, row_bytes);
    // A row changed when it or the row that moved into it may have held ink.
    const uint64_t change = ++g_changes.latest;
    constexpr size_t kMovedRows = static_cast<size_t>(kTextWindowRows - 1) * kCellHeightPx;
    constexpr size_t kWindowRows = static_cast<size_t>(kTextWindowRows) * kCellHeightPx;
    for (size_t y = 0; y < kWindowRows; ++y) {
        const bool ink_in = y < kMovedRows && g_changes.inked[y + kCellHeightPx];
        if (ink_in || g_changes.inked[y]) g_changes.rows[y] = change;
        g_changes.inked[y] = ink_in;
    }
}

void line_end() {
    g_screen.cursor_column = 1;
    if (g_screen.cursor_row >= kTextWindowRows) {
        scroll_text_window();
        g_screen.cursor_row = kTextWindowRows;
    } else {
        ++g_screen.cursor_row;
    }
}

// Writes one item of text at the cursor; an item that does not fit on the rest of the row
// starts on the next one, unless it already starts in column 1.
void write_item(std::string_view text) {
    const size_t columns_left = static_cast<size_t>(kTextColumns - g_screen.cursor_column + 1);
    if (text.size() > columns_left && g_screen.cursor_column != 1) line_end();
    for (const char c : text) {
        if (g_screen.cursor_column > kTextColumns) line_end();
        draw({HeldDraw::Kind::glyph,
              static_cast<int16_t>((g_screen.cursor_column - 1) * kCellWidthPx),
              static_cast<int16_t>((g_screen.cursor_row - 1) * kCellHeightPx),
              static_cast<uint8_t>(c), 0, g_screen.foreground});
        ++g_screen.cursor_column;
    }
}

}  // namespace

const ScreenState& screen_state() {
    return g_screen;
}

void reset_screen_state() {
    g_drawing = Drawing::every_call;
    g_changes.inked.fill(true);  // the whole screen, whatever was drawn before
    blank_screen();
    g_screen.palette = kDefaultPalette;
    g_screen.foreground = 15;
    home_cursor_and_last_point();
    g_screen.mode_set = false;
}

void set_drawing(Drawing drawing) {
    draw_held();
    g_drawing = drawing;
}

Frame current_frame() {
    Frame frame;
    frame.pixels = g_screen.pixels.data();
    frame.change = g_changes.latest;
    frame.row_changes = g_changes.rows.data();
    for (size_t i = 0; i < frame.rgb.size(); ++i)
        frame.rgb[i] = color_value_rgb(g_screen.palette[i]);
    return frame;
}

void set_screen_mode() {
    if (g_screen.mode_set) return;
    if (!open_display_once()) fatal_error(RunError::illegal_function_call);
    blank_screen();
    g_screen.palette = kDefaultPalette;
    g_screen.foreground = 15;
    home_cursor_and_last_point();
    g_screen.mode_set = true;
}

void set_colors(int16_t foreground, int16_t background) {
    if (foreground < 0 || foreground > 15) fatal_error(RunError::illegal_function_call);
    constexpr int16_t kKeepBackground = 255;
    if ((background < 0 || background > 63) && background != kKeepBackground)
        fatal_error(RunError::illegal_function_call);
    g_screen.foreground = static_cast<ColorIndex>(foreground);
    if (background != kKeepBackground) g_screen.palette[0] = static_cast<ColorValue>(background);
}

void clear_screen() {
    blank_screen();
    home_cursor_and_last_point();
}

void set_text_cursor(int16_t row, int16_t column) {
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns)
        fatal_error(RunError::illegal_function_call);
    g_screen.cursor_row = static_cast<uint8_t>(row);
    g_screen.cursor_column = static_cast<uint8_t>(column);
}

void print_integer(int16_t value) {
    const int32_t wide = value;
    std::string text(1, wide < 0 ? '-' : ' ');
    text += std::to_string(std::abs(wide));
    text += ' ';
    write_item(text);
}

void print_line(std::string_view text) {
    write_item(text);
    line_end();
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    require_graphics_mode();
    draw({HeldDraw::Kind::line, x1, y1, x2, y2, drawing_color(color)});
    move_last_point(x2, y2);
}

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    require_graphics_mode();
    draw({HeldDraw::Kind::box, x1, y1, x2, y2, drawing_color(color)});
    move_last_point(x2, y2);
}

void draw_circle(int16_t cx, int16_t cy, float radius, int16_t color) {
    require_graphics_mode();
    if (color < -1) fatal_error(RunError::illegal_function_call);
    const float rounded = std::nearbyint(radius);  // halves to the even neighbour
    if (rounded < 0) fatal_error(RunError::illegal_function_call);
    if (!(rounded < 32768.0f)) fatal_error(RunError::overflow);  // also NaN
    draw({HeldDraw::Kind::ellipse, cx, cy, static_cast<int16_t>(rounded), 0, drawing_color(color)});
    move_last_point(cx, cy);
}

void paint(int16_t x, int16_t y, int16_t color) {
    require_graphics_mode();
    draw_held();
    RowSpan written;
    const FillResult result =
        raster_paint(screen_canvas(written), x, y, drawing_color(color), g_paint_queue);
    note_change(written);
    if (result == FillResult::out_of_queue) fatal_error(RunError::out_of_memory);
    move_last_point(x, y);
}
