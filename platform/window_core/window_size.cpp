#include "platform/window_core/window_size.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr std::array<WindowSize, 4> kUsualSizes = {WindowSize{1280, 960}, WindowSize{1024, 768},
                                                   WindowSize{800, 600}, WindowSize{640, 480}};
constexpr int kSmallestHeightPx = 240;
}  // namespace

WindowSize initial_window_size(int room_width_px, int room_height_px, double scale) {
    for (const WindowSize& usual : kUsualSizes) {
        const WindowSize size{static_cast<int>(std::lround(usual.width_px * scale)),
                              static_cast<int>(std::lround(usual.height_px * scale))};
        if (size.width_px <= room_width_px && size.height_px <= room_height_px) return size;
    }
    const int height_px =
        std::max(std::min(room_height_px, room_width_px * 3 / 4), kSmallestHeightPx);
    return {height_px * 4 / 3, height_px};
}
