#include "runtime/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

uint32_t color_value_rgb(ColorValue value) {
    const auto channel = [value](int strong_bit, int weak_bit) -> uint32_t {
        return ((value >> strong_bit) & 1u) * 170u + ((value >> weak_bit) & 1u) * 85u;
    };
    return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}

namespace {

uint32_t output_word(uint32_t rgb, PixelOrder order) {
    if (order == PixelOrder::xrgb8888) return 0xFF000000u | rgb;
    // Byte order in memory, whatever the machine's word order.
    const uint8_t bytes[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb), 0xFF};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace

void expand_frame(const Frame& frame, PixelOrder order, uint32_t* dst, int dst_pitch_px) {
    // The 16 output words once, so the per-pixel work is a single table lookup.
    uint32_t words[16] = {};
    for (int i = 0; i < 16; ++i)
        words[i] = output_word(frame.rgb[i], order);
    const ColorIndex* src = frame.pixels;
    for (int y = 0; y < kScreenHeightPx; ++y) {
        uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch_px;
        for (int x = 0; x < kScreenWidthPx; ++x)
            out[x] = words[src[x] & 15];
        src += kScreenWidthPx;
    }
}

namespace {

// The screen pixel under the centre of picture pixel i of n along a screen side of size pixels.
int source_index(int i, int n, int size) {
    return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * size /
                            (2 * static_cast<int64_t>(n)));
}

// For each screen index s (and size itself), the first picture index that shows s or a later one.
std::vector<int> first_picture_index(int n, int size) {
    std::vector<int> first(static_cast<size_t>(size) + 1, n);
    int i = n;
    for (int s = size - 1; s >= 0; --s) {
        while (i > 0 && source_index(i - 1, n, size) >= s)
            --i;
        first[static_cast<size_t>(s)] = i;
    }
    return first;
}

// The first and last differing byte of two rows known to differ.
void differing_span(const ColorIndex* a, const ColorIndex* b, int length, int& first, int& last) {
    first = 0;
    while (first < length && a[first] == b[first])
        ++first;
    last = length - 1;
    while (last > first && a[last] == b[last])
        --last;
}

}  // namespace

void ScaledFrameWriter::set_picture_size(int width_px, int height_px) {
    width_px_ = std::max(width_px, 0);
    height_px_ = std::max(height_px, 0);
    source_x_.resize(static_cast<size_t>(width_px_));
    for (int x = 0; x < width_px_; ++x)
        source_x_[static_cast<size_t>(x)] =
            static_cast<uint16_t>(source_index(x, width_px_, kScreenWidthPx));
    first_column_ = first_picture_index(width_px_, kScreenWidthPx);
    first_row_ = first_picture_index(height_px_, kScreenHeightPx);
    have_previous_ = false;
}

const std::vector<PixelRect>& ScaledFrameWriter::write(const Frame& frame, PixelOrder order,
                                                       uint32_t* dst, int dst_pitch_px) {
    changed_.clear();
    if (width_px_ == 0 || height_px_ == 0) return changed_;
    uint32_t words[16] = {};
    for (int i = 0; i < 16; ++i)
        words[i] = output_word(frame.rgb[i], order);
    const bool whole = !have_previous_ || frame.rgb != previous_rgb_;
    previous_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
    previous_rgb_ = frame.rgb;
    have_previous_ = true;

    bool band_open = false;  // whether the last rectangle ends at the row before this one
    for (int sy = 0; sy < kScreenHeightPx; ++sy) {
        const ColorIndex* row = frame.pixels + static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
        ColorIndex* old_row = previous_.data() + static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
        int first = 0;
        int last = kScreenWidthPx - 1;
        if (!whole) {
            if (std::memcmp(row, old_row, kScreenWidthPx) == 0) {
                band_open = false;
                continue;
            }
            differing_span(row, old_row, kScreenWidthPx, first, last);
        }
        std::memcpy(old_row + first, row + first, static_cast<size_t>(last - first + 1));

        const int top_y = first_row_[static_cast<size_t>(sy)];
        const int end_y = first_row_[static_cast<size_t>(sy) + 1];
        const int left_x = first_column_[static_cast<size_t>(first)];
        const int end_x = first_column_[static_cast<size_t>(last) + 1];
        if (top_y == end_y || left_x == end_x) continue;  // too small a picture to show it

        uint32_t* out = dst + static_cast<ptrdiff_t>(top_y) * dst_pitch_px;
        for (int x = left_x; x < end_x; ++x)
            out[x] = words[row[source_x_[static_cast<size_t>(x)]] & 15];
        const size_t bytes = static_cast<size_t>(end_x - left_x) * sizeof(uint32_t);
        for (int y = top_y + 1; y < end_y; ++y)
            std::memcpy(dst + static_cast<ptrdiff_t>(y) * dst_pitch_px + left_x, out + left_x,
                        bytes);

        if (band_open) {
            PixelRect& band = changed_.back();
            const int band_end_x = std::max(band.left_px + band.width_px, end_x);
            band.left_px = std::min(band.left_px, left_x);
            band.width_px = band_end_x - band.left_px;
            band.height_px = end_y - band.top_px;
        } else {
            changed_.push_back({left_x, top_y, end_x - left_x, end_y - top_y});
            band_open = true;
        }
    }
    return changed_;
}
