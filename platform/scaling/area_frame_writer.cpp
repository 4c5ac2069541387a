#include "platform/scaling/area_frame_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>

#include "platform/scaling/row_compare.h"

namespace {

// A colour's red, green and blue, each in a field of 21 bits: a sum of up to 8224 whole colours
// keeps every field apart, and one multiply weights all three.
constexpr int kFieldBits = 21;
constexpr uint64_t kFieldMask = (uint64_t{1} << kFieldBits) - 1;
constexpr int kChannelMax = 255;
// A table of quotients is kept while it is this small; larger divisors are divided by multiplying.
constexpr uint64_t kMostTableQuotients = 65536;

uint64_t packed_channels(uint32_t rgb) {
    return uint64_t{(rgb >> 16) & 0xFF} | uint64_t{(rgb >> 8) & 0xFF} << kFieldBits |
           uint64_t{rgb & 0xFF} << (2 * kFieldBits);
}

uint32_t field(uint64_t sums, int channel) {
    return static_cast<uint32_t>((sums >> (channel * kFieldBits)) & kFieldMask);
}

// The output pixel of the three channels in the memory order.
uint32_t output_pixel(uint32_t red, uint32_t green, uint32_t blue, PixelOrder order) {
    if (order == PixelOrder::xrgb8888) return 0xFF000000u | red << 16 | green << 8 | blue;
    if constexpr (std::endian::native == std::endian::little)
        return 0xFF000000u | blue << 16 | green << 8 | red;
    return red << 24 | green << 16 | blue << 8 | 0xFFu;
}

}  // namespace

AreaAxis area_axis(int screen_px, int output_px) {
    AreaAxis axis;
    axis.screen_px = screen_px;
    axis.output_px = output_px;
    const int64_t s_len = screen_px;
    const int64_t n = output_px;
    const int64_t common = std::gcd(s_len, n);
    axis.total = static_cast<int>(s_len / common);
    const auto count = static_cast<size_t>(output_px);
    axis.first_screen.resize(count);
    axis.taps.resize(count);
    axis.weight_at.resize(count);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t low = i * s_len;
        const int64_t high = (i + 1) * s_len;
        const int64_t first = low / n;
        const int64_t last = (high - 1) / n;
        const auto at = static_cast<size_t>(i);
        axis.first_screen[at] = static_cast<int>(first);
        axis.taps[at] = static_cast<int>(last - first + 1);
        axis.weight_at[at] = static_cast<int>(axis.weights.size());
        for (int64_t s = first; s <= last; ++s)
            axis.weights.push_back(
                static_cast<int>((std::min(high, (s + 1) * n) - std::max(low, s * n)) / common));
        axis.most_taps = std::max(axis.most_taps, axis.taps[at]);
    }
    axis.first_output.resize(static_cast<size_t>(screen_px));
    axis.end_output.resize(static_cast<size_t>(screen_px));
    for (int64_t s = 0; s < s_len; ++s) {
        axis.first_output[static_cast<size_t>(s)] = static_cast<int>(s * n / s_len);
        axis.end_output[static_cast<size_t>(s)] =
            static_cast<int>(((s + 1) * n + s_len - 1) / s_len);
    }
    return axis;
}

void AreaFrameWriter::set_picture_size(int width_px, int height_px) {
    width_px_ = std::max(width_px, 0);
    height_px_ = std::max(height_px, 0);
    invalidate();
    if (width_px_ == 0 || height_px_ == 0) return;
    columns_ = area_axis(kScreenWidthPx, width_px_);
    rows_ = area_axis(kScreenHeightPx, height_px_);
    divisor_ = static_cast<uint64_t>(columns_.total) * static_cast<uint64_t>(rows_.total);
    // n / d = (n m) >> k, with m = ceil(2^k / d), for every n below 2^27 once 2^k > 2^27 d.
    shift_ = 28 + std::bit_width(divisor_);
    magic_ = ((uint64_t{1} << shift_) + divisor_ - 1) / divisor_;
    quotients_.clear();
    const uint64_t largest = kChannelMax * divisor_;
    if (largest < kMostTableQuotients) {
        quotients_.resize(static_cast<size_t>(largest) + 1);
        for (uint64_t v = 0; v <= largest; ++v)
            quotients_[static_cast<size_t>(v)] =
                static_cast<uint8_t>((v + divisor_ / 2) / divisor_);
    }
    column_quotients_.resize(static_cast<size_t>(kChannelMax * columns_.total) + 1);
    const auto across = static_cast<uint32_t>(columns_.total);
    for (uint32_t v = 0; v < column_quotients_.size(); ++v)
        column_quotients_[v] = static_cast<uint8_t>((v + across / 2) / across);
    sums_.assign(static_cast<size_t>(rows_.most_taps) * static_cast<size_t>(width_px_), 0);
    sums_row_.assign(static_cast<size_t>(rows_.most_taps), -1);
    tap_rows_.assign(static_cast<size_t>(rows_.most_taps), nullptr);
}

void AreaFrameWriter::invalidate() {
    have_previous_ = false;
    changes_.forget();
}

// The rounded mean of the weighted sum of a channel over a whole output pixel.
uint32_t AreaFrameWriter::rounded_mean(uint32_t sum) const {
    if (!quotients_.empty()) return quotients_[sum];
    return static_cast<uint32_t>(((sum + divisor_ / 2) * magic_) >> shift_);
}

// The screen row scaled across the output columns: each its colours' sums weighted by the
// columns' weights. Kept in a ring that holds every row one output row covers.
const uint64_t* AreaFrameWriter::screen_row_sums(const Frame& frame, int sy, ColumnSpan columns) {
    const size_t slot = static_cast<size_t>(sy % rows_.most_taps);
    uint64_t* sums = sums_.data() + slot * static_cast<size_t>(width_px_);
    if (sums_row_[slot] == sy) return sums;
    sums_row_[slot] = sy;
    const ColorIndex* row = frame.pixels + static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
    const int* first_screen = columns_.first_screen.data();
    const int* taps = columns_.taps.data();
    const int* weight_at = columns_.weight_at.data();
    const int* weights = columns_.weights.data();
    for (int x = columns.first; x < columns.end; ++x) {
        const ColorIndex* under = row + first_screen[x];
        const int* w = weights + weight_at[x];
        uint64_t sum = static_cast<uint64_t>(w[0]) * packed_[under[0] & 15];
        for (int t = 1; t < taps[x]; ++t)
            sum += static_cast<uint64_t>(w[t]) * packed_[under[t] & 15];
        sums[x] = sum;
    }
    return sums;
}

// Writes output row y over the columns. Rows that are the same over the screen columns that the
// output columns cover are taken as one, so that where nothing differs nothing is blended.
// Returns the screen row when the output row shows that one row alone, otherwise -1.
int AreaFrameWriter::write_row(const Frame& frame, int y, ColumnSpan columns, PixelOrder order,
                               uint32_t* out) {
    const int first_row = rows_.first_screen[static_cast<size_t>(y)];
    int taps = rows_.taps[static_cast<size_t>(y)];
    const int* weights = rows_.weights.data() + rows_.weight_at[static_cast<size_t>(y)];
    if (taps > 1) {
        const int first_column = columns_.first_screen[static_cast<size_t>(columns.first)];
        const int end_column = columns_.first_screen[static_cast<size_t>(columns.end - 1)] +
                               columns_.taps[static_cast<size_t>(columns.end - 1)];
        const ColorIndex* top =
            frame.pixels + static_cast<ptrdiff_t>(first_row) * kScreenWidthPx + first_column;
        const auto bytes = static_cast<size_t>(end_column - first_column);
        bool alike = true;
        for (int t = 1; t < taps && alike; ++t)
            alike = std::memcmp(top, top + static_cast<ptrdiff_t>(t) * kScreenWidthPx, bytes) == 0;
        if (alike) taps = 1;
    }
    if (taps == 1) {
        const uint64_t* sums = screen_row_sums(frame, first_row, columns);
        const uint8_t* quotient = column_quotients_.data();
        for (int x = columns.first; x < columns.end; ++x) {
            const uint64_t s = sums[x];
            out[x] = output_pixel(quotient[field(s, 0)], quotient[field(s, 1)],
                                  quotient[field(s, 2)], order);
        }
        return first_row;
    }
    const uint64_t** rows = tap_rows_.data();
    for (int t = 0; t < taps; ++t)
        rows[t] = screen_row_sums(frame, first_row + t, columns);
    for (int x = columns.first; x < columns.end; ++x) {
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        for (int t = 0; t < taps; ++t) {
            const uint64_t s = rows[t][x];
            const auto w = static_cast<uint32_t>(weights[t]);
            red += w * field(s, 0);
            green += w * field(s, 1);
            blue += w * field(s, 2);
        }
        out[x] = output_pixel(rounded_mean(red), rounded_mean(green), rounded_mean(blue), order);
    }
    return -1;
}

const std::vector<PixelRect>& AreaFrameWriter::write(const Frame& frame, PixelOrder order,
                                                     uint32_t* dst, int dst_pitch_px) {
    changed_.clear();
    if (width_px_ == 0 || height_px_ == 0 || frame.pixels == nullptr) return changed_;
    const RowSpan touched = changes_.follow(frame);
    const bool whole =
        !have_previous_ || frame.rgb != previous_rgb_ || frame.pixels == previous_.data();
    previous_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
    previous_rgb_ = frame.rgb;
    have_previous_ = true;
    for (size_t i = 0; i < packed_.size(); ++i)
        packed_[i] = packed_channels(frame.rgb[i]);

    // The screen rows that differ from the frame before, and the columns they differ in.
    row_changed_.assign(static_cast<size_t>(kScreenHeightPx), whole ? 1 : 0);
    int first_column = whole ? 0 : kScreenWidthPx;
    int last_column = whole ? kScreenWidthPx - 1 : -1;
    if (!whole) {
        for (int sy = touched.first_row; sy < touched.end_row; ++sy) {
            if (!changes_.row_changed(sy)) continue;
            const ptrdiff_t at = static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
            int first = 0;
            int last = 0;
            if (!differing_span(frame.pixels + at, previous_.data() + at, first, last)) continue;
            std::memcpy(previous_.data() + at + first, frame.pixels + at + first,
                        static_cast<size_t>(last - first + 1));
            row_changed_[static_cast<size_t>(sy)] = 1;
            first_column = std::min(first_column, first);
            last_column = std::max(last_column, last);
        }
        if (last_column < 0) return changed_;
    } else if (frame.pixels != previous_.data()) {
        std::memcpy(previous_.data(), frame.pixels, previous_.size());
    }
    const ColumnSpan columns{columns_.first_output[static_cast<size_t>(first_column)],
                             columns_.end_output[static_cast<size_t>(last_column)]};
    std::fill(sums_row_.begin(), sums_row_.end(), -1);

    // Every output row that covers a changed screen row, in order; an output row that shows the
    // same single screen row as the one above it is a copy of it.
    int end_written = 0;  // output rows below this one are written
    int copied_row = -1;  // the screen row that the output row above showed alone
    const size_t bytes = static_cast<size_t>(columns.end - columns.first) * sizeof(uint32_t);
    for (int sy = 0; sy < kScreenHeightPx; ++sy) {
        if (row_changed_[static_cast<size_t>(sy)] == 0) continue;
        const int top_y = std::max(rows_.first_output[static_cast<size_t>(sy)], end_written);
        const int end_y = rows_.end_output[static_cast<size_t>(sy)];
        if (top_y >= end_y) continue;
        if (top_y != end_written) copied_row = -1;
        for (int y = top_y; y < end_y; ++y) {
            uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch_px;
            const bool single = rows_.taps[static_cast<size_t>(y)] == 1;
            if (single && copied_row == rows_.first_screen[static_cast<size_t>(y)]) {
                std::memcpy(out + columns.first, out - dst_pitch_px + columns.first, bytes);
                continue;
            }
            copied_row = write_row(frame, y, columns, order, out);
        }
        if (!changed_.empty() && changed_.back().top_px + changed_.back().height_px == top_y) {
            changed_.back().height_px = end_y - changed_.back().top_px;
        } else {
            changed_.push_back({columns.first, top_y, columns.end - columns.first, end_y - top_y});
        }
        end_written = end_y;
    }
    return changed_;
}

const std::vector<PixelRect>& AreaFrameWriter::write_again(PixelOrder order, uint32_t* dst,
                                                           int dst_pitch_px) {
    changed_.clear();
    if (!have_previous_) return changed_;
    return write(Frame{previous_.data(), previous_rgb_}, order, dst, dst_pitch_px);
}
