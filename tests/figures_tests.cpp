// The figures and the interpreter of their tables of drawing calls: each figure drawn anywhere is
// the same picture moved, and shows its parts in their colours.
#include <gtest/gtest.h>

#include <functional>

#include "game/figures.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"

namespace {

using Pixels = std::array<ColorIndex, kScreenWidthPx * kScreenHeightPx>;
using Draw = std::function<void(int16_t x, int16_t y)>;

// The figure drawn at (x, y) on a fresh screen.
Pixels picture_of(const Draw& draw, int16_t x, int16_t y) {
    // The picture is copied straight after the drawing, while the run is still going. The pixels
    // start as zeroes, so a drawing that changes nothing gives a picture of index 0 throughout.
    HeadlessRun platform;
    Pixels pixels{};
    run_checked(platform, [&] {
        set_screen_mode();
        draw(x, y);
        pixels = screen_state().pixels;
    });
    return pixels;
}

// Pixels lie row by row from the top left, so a step down is kScreenWidthPx entries. Nothing
// checks the range: x and y must lie on the screen.
ColorIndex at(const Pixels& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y * kScreenWidthPx + x)];
}

TEST(Figures, AFigureMovedIsTheSamePictureMoved) {
    const struct {
        const char* name;
        Draw draw;
    } figures[] = {
        {"jumper", draw_jumper},
        {"canopy", draw_canopy},
        {"jumper under the canopy",
         [](int16_t x, int16_t y) {
             // Both take the same x and y, so the pair is tested as one figure with one origin.
             draw_canopy(x, y);
             draw_jumper(x, y);
         }},
        {"obstacle", draw_obstacle},
        {"cloud", draw_cloud},
    };
    // The second picture is drawn at (330, 190). As 130 is no multiple of 8, the figure also falls
    // differently across the 8-pixel columns.
    constexpr int kDx = 130, kDy = 70;
    for (const auto& figure : figures) {
        const Pixels here = picture_of(figure.draw, 200, 120);
        const Pixels there = picture_of(figure.draw, 200 + kDx, 120 + kDy);
        int drawn = 0;
        int mismatches = 0;
        // The bounds keep the moved pixel on the screen: (200, 120) is compared with (330, 190),
        // and the loops stop before x + 130 or y + 70 would pass the edge.
        for (int y = 0; y + kDy < kScreenHeightPx; ++y) {
            for (int x = 0; x + kDx < kScreenWidthPx; ++x) {
                drawn += at(here, x, y) != 0;
                mismatches += at(here, x, y) != at(there, x + kDx, y + kDy);
            }
        }
        // Two blank pictures would match perfectly, so the figure must also have left some pixel
        // that is not index 0.
        EXPECT_GT(drawn, 0) << figure.name;
        EXPECT_EQ(mismatches, 0) << figure.name;
    }
}

// Samples are offsets from the point the figure is drawn at, with y growing downwards: the head's
// (0, 17) is read at (320, 167). Background samples check that gaps stay unpainted.
TEST(Figures, EachPartShowsInItsColour) {
    const int16_t x = 320, y = 150;
    const struct {
        const char* what;
        Draw draw;
        int dx, dy;
        PaletteColor color;
    } samples[] = {
        {"head, filled", draw_jumper, 0, 17, PaletteColor::yellow},
        {"left hand, filled", draw_jumper, -8, 13, PaletteColor::yellow},
        {"right hand, filled", draw_jumper, 7, 13, PaletteColor::yellow},
        {"body", draw_jumper, 0, 27, PaletteColor::green},
        {"left arm", draw_jumper, -9, 18, PaletteColor::green},
        {"hips", draw_jumper, 0, 32, PaletteColor::red},
        {"right leg", draw_jumper, 5, 37, PaletteColor::red},
        {"left foot", draw_jumper, -8, 40, PaletteColor::brown},
        {"between the feet", draw_jumper, 0, 40, PaletteColor::background},
        {"canopy top", draw_canopy, 0, -10, PaletteColor::white},
        {"canopy edge", draw_canopy, 15, 0, PaletteColor::white},
        {"under the canopy", draw_canopy, 10, 12, PaletteColor::background},
        {"middle line", draw_canopy, 0, 10, PaletteColor::light_cyan},
        {"left line's end", draw_canopy, -5, 15, PaletteColor::light_cyan},
        {"obstacle's corner", draw_obstacle, -35, 7, PaletteColor::light_grey},
        {"obstacle's other corner", draw_obstacle, 35, -7, PaletteColor::light_grey},
        {"beside the obstacle", draw_obstacle, 36, 0, PaletteColor::background},
        {"cloud's left outline", draw_cloud, -30, 0, PaletteColor::white},
        {"inside the cloud", draw_cloud, 25, 0, PaletteColor::background},
    };
    for (const auto& s : samples) {
        // A fresh screen for each sample keeps one figure's pixels from answering for another's.
        const Pixels pixels = picture_of(s.draw, x, y);
        EXPECT_EQ(at(pixels, x + s.dx, y + s.dy), color_index(s.color)) << s.what;
    }
}

}  // namespace
