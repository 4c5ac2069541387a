#include "runtime/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/display.h"
#include "runtime/program_end.h"
#include "runtime/raster.h"

namespace {

ScreenState g_screen;

// Sets of the screen's rows, one bit a row.
class RowSet {
  public:
    bool has(int y) const { return (words_[word(y)] >> bit(y) & 1u) != 0; }
    void add(int y) { words_[word(y)] |= uint64_t{1} << bit(y); }
    void remove(int y) { words_[word(y)] &= ~(uint64_t{1} << bit(y)); }
    // Adds rows [first, end), a word at a time.
    void add(RowSpan rows) {
        for (int y = rows.first_row; y < rows.end_row;) {
            const int count = std::min(kWordBits - bit(y), rows.end_row - y);
            const uint64_t ones = count == kWordBits ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
            words_[word(y)] |= ones << bit(y);
            y += count;
        }
    }
    void add(const RowSet& other) {
        for (size_t i = 0; i < words_.size(); ++i)
            words_[i] |= other.words_[i];
    }
    void clear() { words_.fill(0); }
    bool empty() const {
        return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
    }
    // Calls f(y) for every row in the set, in order.
    template <typename F>
    void for_each(F f) const {
        for (size_t i = 0; i < words_.size(); ++i)
            for (uint64_t w = words_[i]; w != 0; w &= w - 1) {
                const int y = static_cast<int>(i) * kWordBits + std::countr_zero(w);
                if (y < kScreenHeightPx) f(y);
            }
    }

  private:
    static constexpr int kWordBits = 64;
    static size_t word(int y) { return static_cast<size_t>(y / kWordBits); }
    static int bit(int y) { return y % kWordBits; }
    std::array<uint64_t, (kScreenHeightPx + kWordBits - 1) / kWordBits> words_{};
};

template <size_t kCount>
constexpr std::array<int16_t, kCount> filled(int16_t value) {
    std::array<int16_t, kCount> values{};
    values.fill(value);
    return values;
}

// What the screen's changes wrote, so that a display is told the rows and columns that changed
// and a clear blanks only the columns that were drawn in. A drawing call only widens its rows'
// drawn columns and adds the rows to a set; the rows' numbers are brought up to date when a frame
// is taken. Each set holds every row whose columns beside it are not empty.
struct RowChanges {
    uint64_t latest = 1;                           // the number of the latest frame's changes
    std::array<uint64_t, kScreenHeightPx> rows{};  // the number under which each row last changed
    std::array<RowColumns, kScreenHeightPx> columns{};  // and the columns its last changes wrote
    RowSet drawn;  // rows drawn in since the latest number, and their columns:
    std::array<int16_t, kScreenHeightPx> drawn_first = filled<kScreenHeightPx>(kNoFirstColumn);
    std::array<int16_t, kScreenHeightPx> drawn_end{};
    RowSet written;  // rows otherwise changed since then (blanked, scrolled)
    std::array<ColumnSpan, kScreenHeightPx> written_columns{};
    RowSet inked;  // with drawn, the rows that may hold another index than 0
    std::array<ColumnSpan, kScreenHeightPx> inked_columns{};  // and where in them
};
RowChanges g_changes;

// Notes that the columns of row y were changed otherwise than by drawing.
void note_written(int y, ColumnSpan columns) {
    if (columns.empty()) return;
    ColumnSpan& written = g_changes.written_columns[static_cast<size_t>(y)];
    written = widened(written, columns);
    g_changes.written.add(y);
}

// Notes a drawing call that wrote in the rows (its columns are noted already).
void note_change(RowSpan rows) {
    g_changes.drawn.add(rows);
}

// Moves the columns drawn in to those changed and inked.
void settle_drawn() {
    g_changes.drawn.for_each([](int y) {
        const auto at = static_cast<size_t>(y);
        const ColumnSpan drawn{g_changes.drawn_first[at], g_changes.drawn_end[at]};
        g_changes.drawn_first[at] = kNoFirstColumn;
        g_changes.drawn_end[at] = 0;
        if (drawn.empty()) return;
        ColumnSpan& inked = g_changes.inked_columns[at];
        inked = widened(inked, drawn);
        g_changes.inked.add(y);
        note_written(y, drawn);
    });
    g_changes.drawn.clear();
}

// Gives the rows changed since the last frame was taken a new number, and keeps the columns of
// each row's latest two changes.
void number_changes() {
    settle_drawn();
    if (g_changes.written.empty()) return;
    const uint64_t change = ++g_changes.latest;
    g_changes.written.for_each([change](int y) {
        const auto at = static_cast<size_t>(y);
        RowColumns& columns = g_changes.columns[at];
        ColumnSpan& written = g_changes.written_columns[at];
        columns.latest_two = widened(columns.latest, written);
        columns.latest_two_after = columns.latest_after;
        columns.latest = written;
        columns.latest_after = g_changes.rows[at];
        g_changes.rows[at] = change;
        written = {};
    });
    g_changes.written.clear();
}

// Pending runs of paint. A fill of a region whose rows are each one stretch (the whole
// screen, a box, the inside of an ellipse outline, anything convex) paints each row once and
// never has more than four runs waiting; the game's fills of its thin figures need fewer than
// ten. 512 runs (4 KB) leave a wide margin over both, and only a maze-like region with hundreds
// of separate stretches at the same distance from the start can use them up.
constexpr size_t kPaintQueueRuns = 512;
FillRun g_paint_queue[kPaintQueueRuns];

constexpr int kTextWindowRows = 24;

// The screen as the rasterisers' canvas, noting the rows they write in and their columns.
Canvas screen_canvas(RowSpan& rows_written) {
    static WrittenColumns drawn{g_changes.drawn_first.data(), g_changes.drawn_end.data()};
    return Canvas{g_screen.pixels.data(), kScreenWidthPx, kScreenHeightPx, &rows_written, &drawn};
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

// Every pixel to 0, writing only the inked columns of the inked rows: what is held back would
// never be seen. Every other pixel is 0 already: each rasteriser widens the drawn columns of the
// rows it writes in (its canvas notes them), which settle into the inked ones before anything
// here reads them; the text window's scroll moves the inked columns with the pixels; and only
// this blanking narrows them, after zeroing what they held.
void blank_screen() {
    g_held_count = 0;
    settle_drawn();
    g_changes.inked.for_each([](int y) {
        ColumnSpan& inked = g_changes.inked_columns[static_cast<size_t>(y)];
        std::memset(g_screen.pixels.data() + static_cast<ptrdiff_t>(y) * kScreenWidthPx +
                        inked.first_column,
                    0, static_cast<size_t>(inked.end_column - inked.first_column));
        note_written(y, inked);
        inked = {};
    });
    g_changes.inked.clear();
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
    // A row changed in the columns where it, or the row that moved into it, may have held ink;
    // it now holds ink where the row that moved into it did.
    settle_drawn();
    constexpr int kMovedRows = (kTextWindowRows - 1) * kCellHeightPx;
    constexpr int kWindowRows = kTextWindowRows * kCellHeightPx;
    for (int y = 0; y < kWindowRows; ++y) {
        ColumnSpan& inked = g_changes.inked_columns[static_cast<size_t>(y)];
        const ColumnSpan ink_in =
            y < kMovedRows ? g_changes.inked_columns[static_cast<size_t>(y + kCellHeightPx)]
                           : ColumnSpan{};
        note_written(y, widened(inked, ink_in));
        inked = ink_in;
        if (ink_in.empty()) {
            g_changes.inked.remove(y);
        } else {
            g_changes.inked.add(y);
        }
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
    // The whole screen, whatever was drawn before.
    g_changes.inked.add(kAllRows);
    g_changes.inked_columns.fill(kAllColumns);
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
    number_changes();
    frame.change = g_changes.latest;
    frame.row_changes = g_changes.rows.data();
    frame.row_columns = g_changes.columns.data();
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
