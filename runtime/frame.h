// A finished picture as the display shows it: the stored colour indices and the colour each
// index shows under the palette in force. Backends turn it into their own pixels with
// expand_frame, so the palette lookup is written once.
#pragma once

#include <array>
#include <cstdint>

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

// The 32-bit output pixel that shows the 0xRRGGBB colour.
uint32_t output_word(uint32_t rgb, PixelOrder order);

// Writes the frame into dst, rows dst_pitch_px pixels apart.
void expand_frame(const Frame& frame, PixelOrder order, uint32_t* dst, int dst_pitch_px);
