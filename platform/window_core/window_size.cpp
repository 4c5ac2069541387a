/*
 * Both functions work from 4:3 pixel sizes alone and keep no state; the start size falls back on
 * the least size when no usual one fits.
 */
#include "platform/window_core/window_size.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/screen.h"

namespace {
constexpr std::array<WindowSize, 4> kUsualSizes = {WindowSize{1280, 960}, WindowSize{1024, 768},
                                                   WindowSize{800, 600}, WindowSize{640, 480}};
// The 4:3 picture at the game's width.
constexpr WindowSize kLeastPicture{kScreenWidthPx, kScreenWidthPx * 3 / 4};
}  // namespace

WindowSize minimum_window_size(double pixels_per_point) {
    // At 1.5 pixels per point, 640 / 1.5 = 426.67 becomes 427 and 480 / 1.5 is exactly 320.
    return {static_cast<int>(std::ceil(kLeastPicture.width_px / pixels_per_point)),
            static_cast<int>(std::ceil(kLeastPicture.height_px / pixels_per_point))};
}

WindowSize initial_window_size(int room_width_px, int room_height_px, double scale) {
    for (const WindowSize& usual : kUsualSizes) {
        // The list runs from large to small, so the first fit is the largest.
        const WindowSize size{static_cast<int>(std::lround(usual.width_px * scale)),
                              static_cast<int>(std::lround(usual.height_px * scale))};
        if (size.width_px <= room_width_px && size.height_px <= room_height_px) return size;
    }
    return minimum_window_size();
}
