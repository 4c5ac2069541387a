// A finished picture as the display shows it: the stored colour indices, the colour each index
// shows under the palette in force, and which rows, and which columns of them, changed since an
// earlier picture of the same screen. Backends turn it into their own pixels with expand_frame, so
// the lookup is written once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kScreenWidthPx = 640;
inline constexpr int kScreenHeightPx = 350;

using ColorIndex = uint8_t;  // what a pixel stores, 0..15
using ColorValue = uint8_t;  // a colour of the display's 64-colour set, 0..63

// Rows [first_row, end_row) of a picture.
struct RowSpan {
    int first_row = 0;
    int end_row = 0;
    constexpr bool empty() const { return end_row <= first_row; }
    bool operator==(const RowSpan&) const = default;
};

inline constexpr RowSpan kAllRows{0, kScreenHeightPx};

// The span grown to take in rows [first_row, end_row) as well.
constexpr RowSpan widened(RowSpan span, int first_row, int end_row) {
    if (end_row <= first_row) return span;
    if (span.empty()) return {first_row, end_row};
    return {span.first_row < first_row ? span.first_row : first_row,
            span.end_row > end_row ? span.end_row : end_row};
}

// Columns [first_column, end_column) of a row.
struct ColumnSpan {
    int first_column = 0;
    int end_column = 0;
    constexpr bool empty() const { return end_column <= first_column; }
    bool operator==(const ColumnSpan&) const = default;
};

inline constexpr ColumnSpan kAllColumns{0, kScreenWidthPx};

// The span grown to take in columns [first_column, end_column) as well.
constexpr ColumnSpan widened(ColumnSpan span, int first_column, int end_column) {
    if (end_column <= first_column) return span;
    if (span.empty()) return {first_column, end_column};
    return {span.first_column < first_column ? span.first_column : first_column,
            span.end_column > end_column ? span.end_column : end_column};
}
constexpr ColumnSpan widened(ColumnSpan span, ColumnSpan other) {
    return widened(span, other.first_column, other.end_column);
}

// The columns that a row's latest changes wrote in: those of its latest change alone, and those
// of its latest two, each with the number of the change that wrote in the row before them. A
// display that showed a frame numbered at or after that number sees differences only in those
// columns.
struct RowColumns {
    ColumnSpan latest;          // written by the row's latest change
    uint64_t latest_after = 0;  // the change that wrote in the row before it, 0 when none
    ColumnSpan latest_two;      // written by its latest two changes
    uint64_t latest_two_after = 0;
};

struct Frame {
    const ColorIndex* pixels = nullptr;  // kScreenHeightPx rows of kScreenWidthPx, row-major
    std::array<uint32_t, 16> rgb{};      // 0xRRGGBB shown for each ColorIndex
    // For a frame of the run's screen: the number of the screen's latest change, and for each
    // row the number of the latest change that wrote in it, so that a display learns which rows
    // may differ from a frame it showed before without comparing them. Zero and null for a
    // picture that is not the run's screen.
    uint64_t change = 0;
    const uint64_t* row_changes = nullptr;
    // For a frame of the run's screen, each row's columns beside its change number; null when
    // they are not known, and every changed row is then taken as changed in every column.
    const RowColumns* row_columns = nullptr;
};

// Follows the frames handed to one display, telling of each the rows, and the columns of them,
// that may show something other than the frame handed before it. A row outside them, and the
// columns of a changed row outside its columns, show exactly what they showed.
class FrameChanges {
  public:
    // The rows of the frame that may differ from the frame followed before; every row for the
    // first frame, after forget(), after a change of colours, and when either frame is not of
    // the run's screen or the frame is numbered before the one followed. The frame is followed
    // from then on.
    RowSpan follow(const Frame& frame);
    // Whether the row may differ, for the frame followed last (while its pixels are valid).
    bool row_changed(int row) const {
        return all_rows_ || row_changes_[static_cast<size_t>(row)] > since_;
    }
    // The columns of a changed row that may differ, for the frame followed last: those the
    // screen's changes since the frame followed before wrote in, or the whole row when they are
    // not known (every row new, no columns told, or more changes since than the screen keeps).
    ColumnSpan changed_columns(int row) const;
    // The next frame is taken as new in every row.
    void forget() { change_ = 0; }

  private:
    uint64_t change_ = 0;  // the latest change in the frame followed, 0 when none is known
    std::array<uint32_t, 16> rgb_{};
    uint64_t since_ = 0;
    const uint64_t* row_changes_ = nullptr;
    const RowColumns* row_columns_ = nullptr;
    bool all_rows_ = true;
};

// Memory order of the four bytes of a 32-bit output pixel.
enum class PixelOrder : uint8_t {
    xrgb8888,    // 0xFFRRGGBB as a native 32-bit word (SDL's ARGB8888)
    rgba_bytes,  // bytes R, G, B, 255 in memory (canvas ImageData)
};

// The 0xRRGGBB of a ColorValue: bits 0..2 add 170 to blue, green, red; bits 3..5 add 85.
uint32_t color_value_rgb(ColorValue value);

// The 32-bit output pixel that shows the 0xRRGGBB colour.
uint32_t output_word(uint32_t rgb, PixelOrder order);

// Writes the frame into dst, rows dst_pitch_px pixels apart.
void expand_frame(const Frame& frame, PixelOrder order, uint32_t* dst, int dst_pitch_px);
