// A finished picture as the display shows it: the stored colour indices and the colour each
// index shows under the palette in force. Backends turn it into their own pixels with
// expand_frame, so the palette lookup is written once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kScreenWidthPx = 640;
inline constexpr int kScreenHeightPx = 350;

using ColorIndex = uint8_t;  // what a pixel stores, 0..15
using ColorValue = uint8_t;  // a colour of the display's 64-colour set, 0..63

struct Frame {
    const ColorIndex* pixels = nullptr;  // kScreenHeightPx rows of kScreenWidthPx, row-major
    std::array<uint32_t, 16> rgb{};      // 0xRRGGBB shown for each ColorIndex
};

// Memory order of the four bytes of a 32-bit output pixel.
enum class PixelOrder : uint8_t {
    xrgb8888,    // 0xFFRRGGBB as a native 32-bit word (SDL's ARGB8888)
    rgba_bytes,  // bytes R, G, B, 255 in memory (canvas ImageData)
};

// The 0xRRGGBB of a ColorValue: bits 0..2 add 170 to blue, green, red; bits 3..5 add 85.
uint32_t color_value_rgb(ColorValue value);

// Writes the frame into dst, rows dst_pitch_px pixels apart.
void expand_frame(const Frame& frame, PixelOrder order, uint32_t* dst, int dst_pitch_px);

// A rectangle of output pixels.
struct PixelRect {
    int left_px = 0;
    int top_px = 0;
    int width_px = 0;
    int height_px = 0;
};

// Writes frames into a picture of any size, each output pixel showing the screen pixel under its
// centre (nearest neighbour), and rewrites only the screen rows that changed since the frame
// written before, over the columns that changed in them. A display whose output is already at
// its final size, such as a window's framebuffer, then spends its time on what moved.
class ScaledFrameWriter {
  public:
    // A picture of the given size; the next frame is written whole.
    void set_picture_size(int width_px, int height_px);
    // Forgets the frame written before, so that the next one is written whole.
    void invalidate() { have_previous_ = false; }

    // Writes the frame into the picture whose top left pixel is dst, rows dst_pitch_px apart,
    // and returns the rectangles of the picture that it changed (picture coordinates), valid
    // until the next call.
    const std::vector<PixelRect>& write(const Frame& frame, PixelOrder order, uint32_t* dst,
                                        int dst_pitch_px);

    // Writes the frame written last once more, whole (after the output was made anew); writes
    // nothing before the first frame.
    const std::vector<PixelRect>& write_again(PixelOrder order, uint32_t* dst, int dst_pitch_px);

  private:
    int width_px_ = 0;
    int height_px_ = 0;
    std::vector<uint16_t> source_x_;  // screen column under each picture column
    std::vector<int> first_column_;   // first picture column of each screen column, and width
    std::vector<int> first_row_;      // first picture row of each screen row, and height
    std::array<uint32_t, kScreenWidthPx> expanded_{};  // a screen row in output words
    std::vector<ColorIndex> previous_;                 // the frame written before
    std::array<uint32_t, 16> previous_rgb_{};
    bool have_previous_ = false;
    std::vector<PixelRect> changed_;
};
