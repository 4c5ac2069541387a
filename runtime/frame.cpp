#include "runtime/frame.h"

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
