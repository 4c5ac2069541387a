#include "platform/scaling/scaled_frame_writer.h"
#include "platform/scaling/row_compare.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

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

uint64_t load_word(const ColorIndex* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace

// Eight bytes are compared at a time, the differing byte found from the XOR of the words, and
// the bytes at an end of the columns that make no whole word one at a time.
bool differing_span(const ColorIndex* a, const ColorIndex* b, ColumnSpan columns, int& first,
                    int& last) {
    constexpr bool kLittleEndian = std::endian::native == std::endian::little;
    const int begin = columns.first_column;
    const int end = columns.end_column;
    int i = begin;
    uint64_t diff = 0;
    while (i + 8 <= end && (diff = load_word(a + i) ^ load_word(b + i)) == 0)
        i += 8;
    if (kLittleEndian && i + 8 <= end) {
        i += std::countr_zero(diff) / 8;
    } else {
        while (i < end && a[i] == b[i])
            ++i;
    }
    if (i >= end) return false;
    first = i;
    int j = end - 8;
    while (j >= i && (diff = load_word(a + j) ^ load_word(b + j)) == 0)
        j -= 8;
    if (kLittleEndian && j >= i) {
        last = j + 7 - std::countl_zero(diff) / 8;
    } else {
        last = j + 7;
        while (a[last] == b[last])
            --last;
    }
    return true;
}

void ScaledFrameWriter::set_scale(ScaleMode mode) {
    mode_ = mode;
    // The area weights are made only for the mode that uses them.
    if (mode_ == ScaleMode::sharp) area_.set_picture_size(width_px_, height_px_);
    invalidate();
}

void ScaledFrameWriter::invalidate() {
    have_previous_ = false;
    changes_.forget();
    area_.invalidate();
}

void ScaledFrameWriter::set_picture_size(int width_px, int height_px) {
    if (mode_ == ScaleMode::sharp) area_.set_picture_size(width_px, height_px);
    changes_.forget();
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
    if (mode_ == ScaleMode::sharp) return area_.write(frame, order, dst, dst_pitch_px);
    changed_.clear();
    if (width_px_ == 0 || height_px_ == 0) return changed_;
    // Rows the screen reports unchanged show what they showed.
    const RowSpan touched = changes_.follow(frame);
    uint32_t words[16] = {};
    for (int i = 0; i < 16; ++i)
        words[i] = output_word(frame.rgb[i], order);
    const bool whole =
        !have_previous_ || frame.rgb != previous_rgb_ || frame.pixels == previous_.data();
    previous_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
    previous_rgb_ = frame.rgb;
    have_previous_ = true;

    bool band_open = false;  // whether the last rectangle ends at the row before this one
    const bool same_width = width_px_ == kScreenWidthPx;
    const RowSpan rows = whole ? kAllRows : touched;
    for (int sy = rows.first_row; sy < rows.end_row; ++sy) {
        if (!whole && !changes_.row_changed(sy)) {
            band_open = false;
            continue;
        }
        const ColorIndex* row = frame.pixels + static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
        ColorIndex* old_row = previous_.data() + static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
        int first = 0;
        int last = kScreenWidthPx - 1;
        // Outside the columns the screen reports the row shows what it showed.
        if (!whole && !differing_span(row, old_row, changes_.changed_columns(sy), first, last)) {
            band_open = false;
            continue;
        }
        if (old_row != row)
            std::memcpy(old_row + first, row + first, static_cast<size_t>(last - first + 1));

        const int top_y = first_row_[static_cast<size_t>(sy)];
        const int end_y = first_row_[static_cast<size_t>(sy) + 1];
        const int left_x = first_column_[static_cast<size_t>(first)];
        const int end_x = first_column_[static_cast<size_t>(last) + 1];
        if (top_y == end_y || left_x == end_x) continue;  // too small a picture to show it

        uint32_t* out = dst + static_cast<ptrdiff_t>(top_y) * dst_pitch_px;
        if (same_width) {
            for (int x = left_x; x < end_x; ++x)
                out[x] = words[row[x] & 15];
        } else {
            // The changed stretch in output words first, then one load per picture pixel.
            for (int x = first; x <= last; ++x)
                expanded_[static_cast<size_t>(x)] = words[row[x] & 15];
            for (int x = left_x; x < end_x; ++x)
                out[x] = expanded_[source_x_[static_cast<size_t>(x)]];
        }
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

const std::vector<PixelRect>& ScaledFrameWriter::write_again(PixelOrder order, uint32_t* dst,
                                                             int dst_pitch_px) {
    // The frame written last, whichever mode wrote it.
    if (mode_ == ScaleMode::sharp) {
        if (area_.kept_frame().pixels == nullptr && !previous_.empty())
            return area_.write(Frame{previous_.data(), previous_rgb_}, order, dst, dst_pitch_px);
        return area_.write_again(order, dst, dst_pitch_px);
    }
    changed_.clear();
    if (previous_.empty()) {
        const Frame kept = area_.kept_frame();
        return kept.pixels != nullptr ? write(kept, order, dst, dst_pitch_px) : changed_;
    }
    return write(Frame{previous_.data(), previous_rgb_}, order, dst, dst_pitch_px);
}

PixelRect letterbox(int output_width_px, int output_height_px) {
    int width_px = output_width_px;
    int height_px = output_width_px * 3 / 4;
    if (height_px > output_height_px) {
        height_px = output_height_px;
        width_px = output_height_px * 4 / 3;
    }
    return {(output_width_px - width_px) / 2, (output_height_px - height_px) / 2, width_px,
            height_px};
}
