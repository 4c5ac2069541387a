// The picture a window ought to show, written out by its definition for the tests and for the
// window tests' reference tool: each output pixel the area-weighted mean of the screen pixels
// under it (or the one under its centre), and the 4:3 rectangle with the bars around it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A picture of 0xRRGGBB words, row after row.
struct RgbPicture {
    int width_px = 0;
    int height_px = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width_px + x]; }
};

namespace picture_formula {

inline uint32_t channel(uint32_t rgb, int c) {
    return (rgb >> (16 - 8 * c)) & 0xFF;
}

// The length that output pixel i of n and screen pixel s of size have in common, on a line on
// which the output pixel is size long and the screen pixel n.
inline int64_t overlap(int64_t i, int64_t n, int64_t s, int64_t size) {
    return std::max<int64_t>(0, std::min((i + 1) * size, (s + 1) * n) - std::max(i * size, s * n));
}

}  // namespace picture_formula

// The screen scaled to width_px x height_px by area: each output pixel the sum over the screen
// pixels of their colour times the area they share with it, divided by the output pixel's area,
// rounded to the nearest with halves up. Only the screen pixels that can touch an output pixel
// are summed; the others share no area with it.
inline RgbPicture area_weighted_picture(const RgbPicture& screen, int width_px, int height_px) {
    using picture_formula::channel;
    using picture_formula::overlap;
    const int64_t sw = screen.width_px;
    const int64_t sh = screen.height_px;
    const int64_t w = width_px;
    const int64_t h = height_px;
    const int64_t area = sw * sh;
    RgbPicture out{width_px, height_px, std::vector<uint32_t>(static_cast<size_t>(w * h), 0)};
    for (int64_t y = 0; y < h; ++y) {
        const int64_t sy_first = y * sh / h;
        const int64_t sy_end = std::min<int64_t>(sh, (y + 1) * sh / h + 1);
        for (int64_t x = 0; x < w; ++x) {
            const int64_t sx_first = x * sw / w;
            const int64_t sx_end = std::min<int64_t>(sw, (x + 1) * sw / w + 1);
            std::array<int64_t, 3> sums{};
            for (int64_t sy = sy_first; sy < sy_end; ++sy) {
                const int64_t dy = overlap(y, h, sy, sh);
                for (int64_t sx = sx_first; sx < sx_end; ++sx) {
                    const int64_t weight = dy * overlap(x, w, sx, sw);
                    const uint32_t rgb = screen.at(static_cast<int>(sx), static_cast<int>(sy));
                    for (int c = 0; c < 3; ++c)
                        sums[static_cast<size_t>(c)] += weight * channel(rgb, c);
                }
            }
            uint32_t word = 0;
            for (int c = 0; c < 3; ++c) {
                const int64_t mean = (2 * sums[static_cast<size_t>(c)] + area) / (2 * area);
                word |= static_cast<uint32_t>(mean) << (16 - 8 * c);
            }
            out.rgb[static_cast<size_t>(y * w + x)] = word;
        }
    }
    return out;
}

// The screen scaled to width_px x height_px by nearest neighbour: each output pixel the screen
// pixel under its centre, (i + 1/2) * size / n, rounded down.
inline RgbPicture nearest_picture(const RgbPicture& screen, int width_px, int height_px) {
    RgbPicture out{width_px, height_px,
                   std::vector<uint32_t>(static_cast<size_t>(width_px) * height_px, 0)};
    for (int64_t y = 0; y < height_px; ++y) {
        const int64_t sy = (2 * y + 1) * screen.height_px / (2 * int64_t{height_px});
        for (int64_t x = 0; x < width_px; ++x) {
            const int64_t sx = (2 * x + 1) * screen.width_px / (2 * int64_t{width_px});
            out.rgb[static_cast<size_t>(y * width_px + x)] =
                screen.at(static_cast<int>(sx), static_cast<int>(sy));
        }
    }
    return out;
}

// Where the 4:3 picture lies in an output: as wide as the output and three quarters of that
// tall (rounded down) when that fits, else as tall as the output and four thirds of that wide;
// centred, the halves of what is left rounded down on the left and at the top.
struct PictureBox {
    int left_px = 0;
    int top_px = 0;
    int width_px = 0;
    int height_px = 0;
};

inline PictureBox picture_box(int output_width_px, int output_height_px) {
    PictureBox box{0, 0, output_width_px, output_width_px * 3 / 4};
    if (box.height_px > output_height_px) box = {0, 0, output_height_px * 4 / 3, output_height_px};
    box.left_px = (output_width_px - box.width_px) / 2;
    box.top_px = (output_height_px - box.height_px) / 2;
    return box;
}

// The whole output: the picture in its box and bars of bar_rgb around it.
inline RgbPicture in_output(const RgbPicture& picture, const PictureBox& box, int output_width_px,
                            int output_height_px, uint32_t bar_rgb) {
    RgbPicture out{
        output_width_px, output_height_px,
        std::vector<uint32_t>(static_cast<size_t>(output_width_px) * output_height_px, bar_rgb)};
    for (int y = 0; y < picture.height_px; ++y)
        std::copy_n(picture.rgb.begin() + static_cast<ptrdiff_t>(y) * picture.width_px,
                    picture.width_px,
                    out.rgb.begin() + static_cast<ptrdiff_t>(box.top_px + y) * output_width_px +
                        box.left_px);
    return out;
}
