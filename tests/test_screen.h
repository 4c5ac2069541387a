// A 640 x 350 screen of colour indices under the default palette, for the tests of the picture's
// scaling: set pixel by pixel, or filled at random, and handed over as a frame.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/frame.h"
#include "runtime/screen.h"
#include "tests/picture_formula.h"

struct TestScreen {
    std::vector<ColorIndex> pixels = std::vector<ColorIndex>(kScreenWidthPx * kScreenHeightPx, 0);
    std::array<uint32_t, 16> rgb{};
    TestScreen() {
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = color_value_rgb(kDefaultPalette[i]);
    }
    Frame frame() const { return Frame{pixels.data(), rgb}; }
    ColorIndex& at(int x, int y) { return pixels[static_cast<size_t>(y * kScreenWidthPx + x)]; }
    // The screen's colours, as the formulas of tests/picture_formula.h take them.
    RgbPicture colors() const {
        RgbPicture picture{kScreenWidthPx, kScreenHeightPx, {}};
        picture.rgb.reserve(pixels.size());
        for (const ColorIndex p : pixels)
            picture.rgb.push_back(rgb[p]);
        return picture;
    }
};

// A picture as a writer leaves it in memory: 0xFFRRGGBB words, rows pitch_px apart, the padding
// on the right of each row untouched.
inline std::vector<uint32_t> output_words(const RgbPicture& picture, int pitch_px,
                                          uint32_t padding) {
    std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * picture.height_px, padding);
    for (int y = 0; y < picture.height_px; ++y)
        for (int x = 0; x < picture.width_px; ++x)
            out[static_cast<size_t>(y) * pitch_px + x] = 0xFF000000u | picture.at(x, y);
    return out;
}

inline TestScreen random_screen(std::mt19937& random) {
    TestScreen screen;
    for (ColorIndex& p : screen.pixels)
        p = static_cast<ColorIndex>(random() % 16);
    return screen;
}
