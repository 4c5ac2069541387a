// The screen a front end shows once a run has ended: a dimmed copy of the run's last picture
// with a few lines of text over it, in the game's own glyphs and display colours.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runtime/screen.h"

struct EndScreen {
    std::vector<ColorIndex> pixels = std::vector<ColorIndex>(kScreenWidthPx * kScreenHeightPx);
    std::array<uint32_t, 16> rgb{};

    Frame frame() const { return {pixels.data(), rgb}; }
};

// The colour a colour value shows at half its brightness: each of its 170 parts becomes 85 and
// each 85 part goes, so the dimmed colour is one of the display's own 64.
constexpr ColorValue dimmed(ColorValue value) {
    return static_cast<ColorValue>((value & 7) << 3);
}

// What the end screen says: a title, centred, and lines under it, aligned on their left as one
// block in the middle (code page 437, at most 78 characters each).
struct EndText {
    std::string title;
    std::vector<std::string> lines;
};

// The screen's picture dimmed, with the text in white on a black band whose first text row is
// first_row (1-based, of the 25).
EndScreen compose_end_screen(const ScreenState& screen, const EndText& text, int first_row);
