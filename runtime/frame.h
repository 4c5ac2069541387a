// A finished picture as the display shows it: the stored colour indices, the colour each index
// shows under the palette in force, and which rows changed since an earlier picture of the same
// screen. Backends turn it into their own pixels with expand_frame, so the lookup is written once.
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

struct Frame {
    const ColorIndex* pixels = nullptr;  // kScreenHeightPx rows of kScreenWidthPx, row-major
    std::array<uint32_t, 16> rgb{};      // 0xRRGGBB shown for each ColorIndex
    // For a frame of the run's screen: the number of the screen's latest change, and for each
    // row the number of the latest change that wrote in it, so that a display learns which rows
    // may differ from a frame it showed before without comparing them. Zero and null for a
    // picture that is not the run's screen.
    uint64_t change = 0;
    const uint64_t* row_changes = nullptr;
};

// Follows the frames handed to one display, telling of each the rows that may show something
// other than the frame handed before it. A row outside them shows exactly what it showed.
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
    // The next frame is taken as new in every row.
    void forget() { change_ = 0; }

  private:
    uint64_t change_ = 0;  // the latest change in the frame followed, 0 when none is known
    std::array<uint32_t, 16> rgb_{};
    uint64_t since_ = 0;
    const uint64_t* row_changes_ = nullptr;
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
