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

// The end of the run of colour `colour` from column `from` in both screen rows, up to `end`:
// eight columns a step while all are that colour (the sky's long runs), then one at a time.
int run_end_column(const ColorIndex* top, const ColorIndex* bottom, int from, int end,
                   ColorIndex colour) {
    constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
    const uint64_t all = 0x0101010101010101ull * colour;
    int e = from;
    while (e + 8 <= end) {
        uint64_t upper = 0;
        uint64_t lower = 0;
        std::memcpy(&upper, top + e, sizeof upper);
        std::memcpy(&lower, bottom + e, sizeof lower);
        if ((upper & kLowNibbles) != all || (lower & kLowNibbles) != all) break;
        e += 8;
    }
    while (e < end && (top[e] & 15) == colour && (bottom[e] & 15) == colour)
        ++e;
    return e;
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
    sums_columns_.assign(static_cast<size_t>(rows_.most_taps), OutputSpan{});
    tap_rows_.assign(static_cast<size_t>(rows_.most_taps), nullptr);
    // Each output column's screen columns when it covers at most two: the left one with its
    // weight, and the right one (the same when it covers one).
    column_left_.resize(static_cast<size_t>(width_px_));
    column_right_.resize(static_cast<size_t>(width_px_));
    column_left_weight_.resize(static_cast<size_t>(width_px_));
    for (size_t x = 0; x < column_left_.size(); ++x) {
        column_left_[x] = columns_.first_screen[x];
        column_right_[x] = columns_.first_screen[x] + columns_.taps[x] - 1;
        column_left_weight_[x] = columns_.weights[static_cast<size_t>(columns_.weight_at[x])];
    }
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
// columns' weights, over the columns asked for. Kept in a ring that holds every row one output
// row covers.
const uint64_t* AreaFrameWriter::screen_row_sums(const Frame& frame, int sy, OutputSpan columns) {
    const size_t slot = static_cast<size_t>(sy % rows_.most_taps);
    uint64_t* sums = sums_.data() + slot * static_cast<size_t>(width_px_);
    OutputSpan& held = sums_columns_[slot];
    if (sums_row_[slot] == sy && held.first <= columns.first && columns.end <= held.end)
        return sums;
    sums_row_[slot] = sy;
    held = columns;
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

// The screen row that output row y shows alone over the columns: its one row, or the first of
// its rows when they are all the same there; -1 when it blends rows that differ.
int AreaFrameWriter::single_row(const Frame& frame, int y, OutputSpan columns) const {
    const int first_row = rows_.first_screen[static_cast<size_t>(y)];
    const int taps = rows_.taps[static_cast<size_t>(y)];
    if (taps == 1) return first_row;
    const ScreenColumns under = screen_columns(columns);
    const ColorIndex* top =
        frame.pixels + static_cast<ptrdiff_t>(first_row) * kScreenWidthPx + under.first;
    const auto bytes = static_cast<size_t>(under.end - under.first);
    for (int t = 1; t < taps; ++t)
        if (std::memcmp(top, top + static_cast<ptrdiff_t>(t) * kScreenWidthPx, bytes) != 0)
            return -1;
    return first_row;
}

AreaFrameWriter::ScreenColumns AreaFrameWriter::screen_columns(OutputSpan columns) const {
    const auto last = static_cast<size_t>(columns.end - 1);
    return {columns_.first_screen[static_cast<size_t>(columns.first)],
            columns_.first_screen[last] + columns_.taps[last]};
}

// Writes output row y over the columns, showing screen row `single` alone when it is not -1.
// Where every screen pixel under an output pixel has the same colour, the output pixel is that
// colour; only the others are blended.
void AreaFrameWriter::write_row(const Frame& frame, int y, int single, OutputSpan columns,
                                PixelOrder order, uint32_t* out) {
    const int first_row = single >= 0 ? single : rows_.first_screen[static_cast<size_t>(y)];
    const int taps = single >= 0 ? 1 : rows_.taps[static_cast<size_t>(y)];
    const ColorIndex* top = frame.pixels + static_cast<ptrdiff_t>(first_row) * kScreenWidthPx;
    const int* left = column_left_.data();
    const int* right = column_right_.data();
    const int* left_weight = column_left_weight_.data();
    const auto across = static_cast<uint32_t>(columns_.total);
    if (columns_.most_taps <= 2 && taps <= 2) {
        // A run of screen columns of one colour, in both rows, is that colour's output pixels
        // from the first output column over it to the last that covers nothing beyond it.
        const ColorIndex* bottom = taps == 2 ? top + kScreenWidthPx : top;
        const int end_column = screen_columns(columns).end;
        const int* first_output = columns_.first_output.data();
        const uint8_t* quotient = column_quotients_.data();
        const int* weights = rows_.weights.data() + rows_.weight_at[static_cast<size_t>(y)];
        const auto w_top = static_cast<uint32_t>(weights[0]);
        const auto w_bottom = static_cast<uint32_t>(taps == 2 ? weights[1] : 0);
        int x = columns.first;
        while (x < columns.end) {
            const ColorIndex a = top[left[x]] & 15;
            const ColorIndex b = top[right[x]] & 15;
            const ColorIndex c = bottom[left[x]] & 15;
            const ColorIndex d = bottom[right[x]] & 15;
            if (a == b && a == c && a == d) {
                const int e = run_end_column(top, bottom, right[x] + 1, end_column, a);
                const int run_end =
                    e < kScreenWidthPx ? std::min(columns.end, first_output[e]) : columns.end;
                std::fill(out + x, out + run_end, words_[a]);
                x = run_end;
                continue;
            }
            const auto w = static_cast<uint32_t>(left_weight[x]);
            const uint64_t upper = w * packed_[a] + (across - w) * packed_[b];
            if (taps == 1) {
                out[x] = output_pixel(quotient[field(upper, 0)], quotient[field(upper, 1)],
                                      quotient[field(upper, 2)], order);
            } else {
                const uint64_t lower = w * packed_[c] + (across - w) * packed_[d];
                out[x] = output_pixel(
                    rounded_mean(w_top * field(upper, 0) + w_bottom * field(lower, 0)),
                    rounded_mean(w_top * field(upper, 1) + w_bottom * field(lower, 1)),
                    rounded_mean(w_top * field(upper, 2) + w_bottom * field(lower, 2)), order);
            }
            ++x;
        }
        return;
    }
    // Smaller than the screen on a side: the rows scaled across first, then down.
    const int* weights = rows_.weights.data() + rows_.weight_at[static_cast<size_t>(y)];
    const uint32_t down = taps == 1 ? static_cast<uint32_t>(rows_.total) : 0;
    const uint64_t** rows = tap_rows_.data();
    for (int t = 0; t < taps; ++t)
        rows[t] = screen_row_sums(frame, first_row + t, columns);
    for (int x = columns.first; x < columns.end; ++x) {
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        for (int t = 0; t < taps; ++t) {
            const uint64_t sum = rows[t][x];
            const uint32_t w = down != 0 ? down : static_cast<uint32_t>(weights[t]);
            red += w * field(sum, 0);
            green += w * field(sum, 1);
            blue += w * field(sum, 2);
        }
        out[x] = output_pixel(rounded_mean(red), rounded_mean(green), rounded_mean(blue), order);
    }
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
    for (size_t i = 0; i < packed_.size(); ++i) {
        packed_[i] = packed_channels(frame.rgb[i]);
        words_[i] = output_word(frame.rgb[i], order);
    }

    // The screen rows that differ from the frame before, and the columns they differ in.
    int first_changed = whole ? 0 : kScreenHeightPx;
    int last_changed = whole ? kScreenHeightPx - 1 : -1;
    first_differing_.assign(static_cast<size_t>(kScreenHeightPx), whole ? 0 : -1);
    last_differing_.assign(static_cast<size_t>(kScreenHeightPx), kScreenWidthPx - 1);
    if (!whole) {
        for (int sy = touched.first_row; sy < touched.end_row; ++sy) {
            if (!changes_.row_changed(sy)) continue;
            const ptrdiff_t at = static_cast<ptrdiff_t>(sy) * kScreenWidthPx;
            int first = 0;
            int last = 0;
            // Outside the columns the screen reports the row is what it was.
            if (!differing_span(frame.pixels + at, previous_.data() + at,
                                changes_.changed_columns(sy), first, last))
                continue;
            std::memcpy(previous_.data() + at + first, frame.pixels + at + first,
                        static_cast<size_t>(last - first + 1));
            first_differing_[static_cast<size_t>(sy)] = first;
            last_differing_[static_cast<size_t>(sy)] = last;
            first_changed = std::min(first_changed, sy);
            last_changed = sy;
        }
        if (last_changed < 0) return changed_;
    } else if (frame.pixels != previous_.data()) {
        std::memcpy(previous_.data(), frame.pixels, previous_.size());
    }
    std::fill(sums_row_.begin(), sums_row_.end(), -1);

    // Every output row that covers a changed screen row, over the output columns that cover what
    // changed in its screen rows. An output row that shows one screen row alone, like the row
    // above it and over no more columns, is a copy of it.
    int above_single = -1;  // the screen row the output row above shows alone, or -1,
    OutputSpan above{};     // over these columns
    const int end_y = rows_.end_output[static_cast<size_t>(last_changed)];
    for (int y = rows_.first_output[static_cast<size_t>(first_changed)]; y < end_y; ++y) {
        const int first_row = rows_.first_screen[static_cast<size_t>(y)];
        int first = kScreenWidthPx;
        int last = -1;
        for (int sy = first_row; sy < first_row + rows_.taps[static_cast<size_t>(y)]; ++sy) {
            const int row_first = first_differing_[static_cast<size_t>(sy)];
            if (row_first < 0) continue;
            first = std::min(first, row_first);
            last = std::max(last, last_differing_[static_cast<size_t>(sy)]);
        }
        if (last < 0) {
            above_single = -1;
            continue;
        }
        const OutputSpan columns{columns_.first_output[static_cast<size_t>(first)],
                                 columns_.end_output[static_cast<size_t>(last)]};
        uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch_px;
        const int single = single_row(frame, y, columns);
        const bool copy = single >= 0 && above_single >= 0 && above.first <= columns.first &&
                          columns.end <= above.end &&
                          same_over(frame, single, above_single, columns);
        if (copy) {
            std::memcpy(out + columns.first, out - dst_pitch_px + columns.first,
                        static_cast<size_t>(columns.end - columns.first) * sizeof(uint32_t));
            above = columns;  // outside them this row may show another screen row
        } else {
            write_row(frame, y, single, columns, order, out);
            above = columns;
            above_single = single;
        }
        note_changed(y, columns);
    }
    return changed_;
}

// Whether two screen rows hold the same colours under the output columns.
bool AreaFrameWriter::same_over(const Frame& frame, int row_a, int row_b,
                                OutputSpan columns) const {
    if (row_a == row_b) return true;
    const ScreenColumns under = screen_columns(columns);
    return std::memcmp(frame.pixels + static_cast<ptrdiff_t>(row_a) * kScreenWidthPx + under.first,
                       frame.pixels + static_cast<ptrdiff_t>(row_b) * kScreenWidthPx + under.first,
                       static_cast<size_t>(under.end - under.first)) == 0;
}

// Adds the columns of output row y to the rectangles: to the last one when it ends on the row
// above, otherwise as a new one.
void AreaFrameWriter::note_changed(int y, OutputSpan columns) {
    if (!changed_.empty()) {
        PixelRect& band = changed_.back();
        if (band.top_px + band.height_px == y) {
            const int band_end = std::max(band.left_px + band.width_px, columns.end);
            band.left_px = std::min(band.left_px, columns.first);
            band.width_px = band_end - band.left_px;
            ++band.height_px;
            return;
        }
    }
    changed_.push_back({columns.first, y, columns.end - columns.first, 1});
}

const std::vector<PixelRect>& AreaFrameWriter::write_again(PixelOrder order, uint32_t* dst,
                                                           int dst_pitch_px) {
    changed_.clear();
    if (previous_.empty()) return changed_;
    return write(kept_frame(), order, dst, dst_pitch_px);
}
