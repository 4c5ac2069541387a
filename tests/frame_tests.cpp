// The frame as the display shows it: the colour of each of the 64 colour values, the 32-bit
// output pixel in both memory orders, and whole frames expanded into a buffer with padding.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "runtime/frame.h"

namespace {

// The four bytes of a word in memory order.
std::array<uint8_t, 4> bytes_of(uint32_t word) {
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &word, bytes.size());
    return bytes;
}

// Whether the output pixel shows the 0xRRGGBB colour in the order: 0xFFRRGGBB as a word, or the
// bytes R, G, B, 255.
testing::AssertionResult shows(uint32_t word, PixelOrder order, uint32_t rgb) {
    const bool right =
        order == PixelOrder::xrgb8888
            ? word == (0xFF000000u | rgb)
            : bytes_of(word) == std::array<uint8_t, 4>{static_cast<uint8_t>(rgb >> 16),
                                                       static_cast<uint8_t>(rgb >> 8),
                                                       static_cast<uint8_t>(rgb), 0xFF};
    if (right) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "word 0x" << word << " for colour 0x" << rgb;
}

TEST(ColorValueRgb, StrongAndWeakBits) {
    const struct {
        ColorValue value;
        uint32_t rgb;
    } cases[] = {{0, 0x000000},  {1, 0x0000AA},  {2, 0x00AA00},  {3, 0x00AAAA},  {4, 0xAA0000},
                 {5, 0xAA00AA},  {20, 0xAA5500}, {7, 0xAAAAAA},  {56, 0x555555}, {57, 0x5555FF},
                 {58, 0x55FF55}, {59, 0x55FFFF}, {60, 0xFF5555}, {61, 0xFF55FF}, {62, 0xFFFF55},
                 {63, 0xFFFFFF}, {9, 0x0000FF},  {8, 0x000055},  {16, 0x005500}, {32, 0x550000}};
    for (const auto& c : cases)
        EXPECT_EQ(color_value_rgb(c.value), c.rgb) << "value " << int(c.value);
}

TEST(OutputWord, NativeWordAndMemoryBytes) {
    const struct {
        uint32_t rgb;
        uint32_t xrgb8888;
        std::array<uint8_t, 4> rgba_bytes;
    } cases[] = {{0x000000, 0xFF000000, {0x00, 0x00, 0x00, 0xFF}},
                 {0xAA0000, 0xFFAA0000, {0xAA, 0x00, 0x00, 0xFF}},
                 {0x0000FF, 0xFF0000FF, {0x00, 0x00, 0xFF, 0xFF}},
                 {0x123456, 0xFF123456, {0x12, 0x34, 0x56, 0xFF}},
                 {0xFFFFFF, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        EXPECT_EQ(output_word(c.rgb, PixelOrder::xrgb8888), c.xrgb8888) << std::hex << c.rgb;
        EXPECT_EQ(bytes_of(output_word(c.rgb, PixelOrder::rgba_bytes)), c.rgba_bytes)
            << std::hex << c.rgb;
    }
}

TEST(ExpandFrame, EveryPixelInBothOrdersAndThePaddingUntouched) {
    // Every index shows a colour of its own, and the pixel pairs (0, 1), (2, 3), ... take every
    // pair of indices in turn.
    std::vector<ColorIndex> pixels(kScreenWidthPx * kScreenHeightPx, 0);
    for (size_t pair = 0; pair < pixels.size() / 2; ++pair) {
        pixels[2 * pair] = static_cast<ColorIndex>(pair % 16);
        pixels[2 * pair + 1] = static_cast<ColorIndex>(pair / 16 % 16);
    }
    Frame frame;
    frame.pixels = pixels.data();
    frame.rgb = {0x0000FF, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

    const int pitch_px = kScreenWidthPx + 3;
    const uint32_t padding = 0x12345678;
    for (const PixelOrder order : {PixelOrder::xrgb8888, PixelOrder::rgba_bytes}) {
        std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * kScreenHeightPx, padding);
        expand_frame(frame, order, out.data(), pitch_px);
        for (int y = 0; y < kScreenHeightPx; ++y) {
            for (int x = 0; x < pitch_px; ++x) {
                const uint32_t word = out[static_cast<size_t>(y * pitch_px + x)];
                if (x >= kScreenWidthPx) {
                    ASSERT_EQ(word, padding) << "padding at " << x << ", " << y;
                } else {
                    ASSERT_TRUE(
                        shows(word, order,
                              frame.rgb[pixels[static_cast<size_t>(y * kScreenWidthPx + x)]]))
                        << "pixel " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
