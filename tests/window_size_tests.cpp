// The window's first size, which the window backends share: the first usual 4:3 size that fits
// the room the desktop leaves, at the display's scale.
#include <gtest/gtest.h>

#include "platform/window_core/window_size.h"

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

TEST(WindowSize, AnySmallerRoomTakesTheLargest43SizeThatFits) {
    const WindowSize narrow = initial_window_size(600, 1000);
    EXPECT_EQ(narrow.width_px, 600);
    EXPECT_EQ(narrow.height_px, 450);
    const WindowSize low = initial_window_size(1000, 400);
    EXPECT_EQ(low.width_px, 533);
    EXPECT_EQ(low.height_px, 400);
    const WindowSize tiny = initial_window_size(100, 50);  // 240 rows at least
    EXPECT_EQ(tiny.width_px, 320);
    EXPECT_EQ(tiny.height_px, 240);
}

}  // namespace
