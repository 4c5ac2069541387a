// The window's first size, which the window backends share: the first usual 4:3 size that fits
// the room the desktop leaves, at the display's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "platform/scaling/scaled_frame_writer.h"
#include "platform/window_core/window_size.h"
#include "runtime/screen.h"

namespace {

TEST(WindowSize, TheFirstUsualSizeThatFits) {
    const struct {
        int room_width_px, room_height_px;
        double scale;
        int width_px, height_px;
    } cases[] = {
        {1920, 1016, 1.0, 1280, 960},  {1280, 960, 1.0, 1280, 960},
        {1279, 960, 1.0, 1024, 768},   {1366, 704, 1.0, 800, 600},
        {1024, 700, 1.0, 800, 600},    {800, 536, 1.0, 640, 480},
        {3840, 2096, 1.5, 1920, 1440}, {3840, 2096, 2.0, 2560, 1920},
        {2560, 1376, 2.0, 1600, 1200}, {2560, 1376, 1.25, 1600, 1200},
        {1600, 1000, 1.25, 1280, 960},
    };
    for (const auto& c : cases) {
        const WindowSize size = initial_window_size(c.room_width_px, c.room_height_px, c.scale);
        EXPECT_EQ(size.width_px, c.width_px) << c.room_width_px << "x" << c.room_height_px;
        EXPECT_EQ(size.height_px, c.height_px) << c.room_width_px << "x" << c.room_height_px;
    }
}

// The picture letterboxed in a window of that size shows every pixel of the game's at 1:1 or
// larger.
bool shows_whole_pixels(int width_px, int height_px) {
    const PixelRect picture = letterbox(width_px, height_px);
    return picture.width_px >= kScreenWidthPx && picture.height_px >= kScreenHeightPx;
}

TEST(WindowSize, AnySmallerRoomTakesTheLeastWindow) {
    for (const auto& [width_px, height_px] : {std::pair{600, 1000}, {1000, 400}, {100, 50}}) {
        const WindowSize size = initial_window_size(width_px, height_px);
        EXPECT_EQ(size.width_px, minimum_window_size().width_px) << width_px << "x" << height_px;
        EXPECT_EQ(size.height_px, minimum_window_size().height_px) << width_px << "x" << height_px;
    }
}

// The least window shows whole pixels, and one a pixel narrower or lower does not.
TEST(WindowSize, TheLeastWindowIsTheLeastThatShowsWholePixels) {
    const WindowSize least = minimum_window_size();
    EXPECT_TRUE(shows_whole_pixels(least.width_px, least.height_px));
    EXPECT_FALSE(shows_whole_pixels(least.width_px - 1, least.height_px));
    EXPECT_FALSE(shows_whole_pixels(least.width_px, least.height_px - 1));
    // Wider or higher alone is not enough either: the picture keeps 4:3.
    EXPECT_FALSE(shows_whole_pixels(4000, least.height_px - 1));
    EXPECT_FALSE(shows_whole_pixels(least.width_px - 1, 4000));
    // At 640 x 350 the picture would be 466 pixels wide.
    EXPECT_FALSE(shows_whole_pixels(kScreenWidthPx, kScreenHeightPx));
}

// In points of a display with more pixels per point: as many pixels, rounded up.
TEST(WindowSize, TheLeastWindowInPoints) {
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        const WindowSize least = minimum_window_size(scale);
        const auto pixels = [scale](int points) {
            return static_cast<int>(std::floor(points * scale + 1e-9));
        };
        EXPECT_TRUE(shows_whole_pixels(pixels(least.width_px), pixels(least.height_px))) << scale;
        EXPECT_FALSE(shows_whole_pixels(pixels(least.width_px - 1), pixels(least.height_px)))
            << scale;
    }
    EXPECT_EQ(minimum_window_size(2.0).width_px, 320);
    EXPECT_EQ(minimum_window_size(2.0).height_px, 240);
}

}  // namespace
