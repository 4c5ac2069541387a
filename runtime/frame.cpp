/*
 * Converts pictures of 16 colour indices to 32-bit pixels and works out which part of a picture
 * needs drawing again. For each frame a display calls follow first, then asks changed_columns
 * about single rows, which answers from the state that follow left. Both go by change numbers and
 * do not compare pixels. expand_frame keeps no state and converts the whole picture.
 */
#include "runtime/frame.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

// Value 20 has bits 2 and 4 set: red 170, green 85, blue 0, so 0xAA5500. Both bits of a channel
// add up to 255.
uint32_t color_value_rgb(ColorValue value) {
    const auto channel = [value](int strong_bit, int weak_bit) -> uint32_t {
        return ((value >> strong_bit) & 1u) * 170u + ((value >> weak_bit) & 1u) * 85u;
    };
    return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}

// Compares the new frame with the stored change_ and rgb_ before overwriting them; moving those
// assignments up would hide every difference.
RowSpan FrameChanges::follow(const Frame& frame) {
    // A frame numbered before the one followed is no later picture of the same screen.
    all_rows_ =
        change_ == 0 || frame.change < change_ || frame.row_changes == nullptr || frame.rgb != rgb_;
    since_ = change_;
    row_changes_ = frame.row_changes;
    row_columns_ = frame.row_columns;
    // A frame without row numbers stores 0, so the frame after it is taken as new in every row
    // too.
    change_ = frame.row_changes != nullptr ? frame.change : 0;
    rgb_ = frame.rgb;
    if (all_rows_) return kAllRows;
    if (frame.change == since_) return {};
    int first = 0;
    // The span runs from the first changed row to the last and may hold unchanged rows between.
    // With since_ 5 and only rows 10 and 20 changed later, it is {10, 21}.
    while (first < kScreenHeightPx && row_changes_[static_cast<size_t>(first)] <= since_)
        ++first;
    int end = kScreenHeightPx;
    if (first == kScreenHeightPx) return {};
    // Needs no lower bound, as row first is known to have changed and stops it.
    while (row_changes_[static_cast<size_t>(end - 1)] <= since_)
        --end;
    return {first, end};
}

ColumnSpan FrameChanges::changed_columns(int row) const {
    if (all_rows_ || row_columns_ == nullptr) return kAllColumns;
    if (row_changes_[static_cast<size_t>(row)] <= since_) return {};
    const RowColumns& columns = row_columns_[static_cast<size_t>(row)];
    // With since_ 7, a latest_after of 7 means only the latest change is new. With latest_after 8
    // and latest_two_after 6, the latest two cover it.
    if (columns.latest_after <= since_) return columns.latest;
    if (columns.latest_two_after <= since_) return columns.latest_two;
    return kAllColumns;
}

uint32_t output_word(uint32_t rgb, PixelOrder order) {
    if (order == PixelOrder::xrgb8888) return 0xFF000000u | rgb;
    // Byte order in memory, whatever the machine's word order.
    const uint8_t bytes[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb), 0xFF};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void expand_frame(const Frame& frame, PixelOrder order, uint32_t* dst, int dst_pitch_px) {
    // The output words of every pair of indices once, so that the per-pixel work is half a
    // table lookup and half an 8-byte store.
    uint32_t words[16] = {};
    for (int i = 0; i < 16; ++i)
        words[i] = output_word(frame.rgb[i], order);
    uint32_t pairs[256][2] = {};
    // The low four bits are the left pixel, the high four the right: left 3 and right 10 make
    // index 163.
    for (int i = 0; i < 256; ++i) {
        pairs[i][0] = words[i & 15];
        pairs[i][1] = words[i >> 4];
    }
    // The loop below reads src[x + 1], which an odd width would take past the row's end.
    static_assert(kScreenWidthPx % 2 == 0);
    const ColorIndex* src = frame.pixels;
    for (int y = 0; y < kScreenHeightPx; ++y) {
        uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch_px;
        for (int x = 0; x < kScreenWidthPx; x += 2)
            std::memcpy(out + x, pairs[(src[x] & 15) | (src[x + 1] & 15) << 4], 8);
        src += kScreenWidthPx;
    }
}
