// A 640 x 350 screen of colour indices under the default palette, for the tests of the picture's
// scaling: set pixel by pixel, or filled at random, and handed over as a frame.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/frame.h"
#include "runtime/screen.h"

struct TestScreen {
    std::vector<ColorIndex> pixels = std::vector<ColorIndex>(kScreenWidthPx * kScreenHeightPx, 0);
    std::array<uint32_t, 16> rgb{};
    TestScreen() {
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = color_value_rgb(kDefaultPalette[i]);
    }
    Frame frame() const { return Frame{pixels.data(), rgb}; }
    ColorIndex& at(int x, int y) { return pixels[static_cast<size_t>(y * kScreenWidthPx + x)]; }
};

inline TestScreen random_screen(std::mt19937& random) {
    TestScreen screen;
    for (ColorIndex& p : screen.pixels)
        p = static_cast<ColorIndex>(random() % 16);
    return screen;
}
