#include "app/end_screen.h"

#include <algorithm>

#include "runtime/font.h"

namespace {

constexpr ColorValue kBlack = 0;
constexpr ColorValue kBrightWhite = 63;

// The display colours of the end screen, at most 16, each given an index as it is first asked
// for. When all 16 are taken, a colour shares the nearest one's index.
class Colours {
  public:
    ColorIndex index_of(ColorValue value) {
        for (int i = 0; i < count_; ++i)
            if (values_[i] == value) return static_cast<ColorIndex>(i);
        if (count_ < 16) {
            values_[count_] = value;
            return static_cast<ColorIndex>(count_++);
        }
        return nearest(value);
    }
    std::array<uint32_t, 16> rgb() const {
        std::array<uint32_t, 16> table{};
        for (int i = 0; i < 16; ++i)
            table[i] = color_value_rgb(i < count_ ? values_[i] : kBlack);
        return table;
    }

  private:
    ColorIndex nearest(ColorValue value) const {
        const uint32_t want = color_value_rgb(value);
        int best = 0;
        int best_distance = INT32_MAX;
        for (int i = 0; i < count_; ++i) {
            const uint32_t have = color_value_rgb(values_[i]);
            int distance = 0;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((want >> shift) & 0xFF) -
                              static_cast<int>((have >> shift) & 0xFF);
                distance += d * d;
            }
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        return static_cast<ColorIndex>(best);
    }

    std::array<ColorValue, 16> values_{};
    int count_ = 0;
};

}  // namespace

EndScreen compose_end_screen(const ScreenState& screen, const std::vector<std::string>& lines,
                             int first_row) {
    EndScreen end;
    Colours colours;
    // The text's two colours first, so that they always have an index of their own.
    const ColorIndex black = colours.index_of(kBlack);
    const ColorIndex white = colours.index_of(kBrightWhite);
    std::array<ColorIndex, 16> dim_index{};
    for (int i = 0; i < 16; ++i)
        dim_index[i] = colours.index_of(dimmed(screen.palette[i]));
    for (size_t p = 0; p < end.pixels.size(); ++p)
        end.pixels[p] = dim_index[screen.pixels[p] & 15];

    size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, std::min(line.size(), size_t{kTextColumns - 2}));
    if (!lines.empty()) {
        // The band: one cell of margin around the text.
        const int rows = static_cast<int>(lines.size());
        const int band_columns = static_cast<int>(widest) + 2;
        const int left_px = (kTextColumns - band_columns) / 2 * kCellWidthPx;
        const int top_px = (first_row - 2) * kCellHeightPx;
        const int bottom_px = std::min((first_row - 1 + rows + 1) * kCellHeightPx, kScreenHeightPx);
        for (int y = std::max(top_px, 0); y < bottom_px; ++y) {
            std::fill_n(end.pixels.begin() + y * kScreenWidthPx + left_px,
                        band_columns * kCellWidthPx, black);
        }
    }
    for (size_t row = 0; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        const int length = static_cast<int>(std::min(line.size(), widest));
        const int column = (kTextColumns - length) / 2;
        const int top_px = (first_row - 1 + static_cast<int>(row)) * kCellHeightPx;
        if (top_px + kCellHeightPx > kScreenHeightPx) break;
        for (int i = 0; i < length; ++i) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            const int left_px = (column + i) * kCellWidthPx;
            for (int y = 0; y < kCellHeightPx; ++y) {
                for (int x = 0; x < kCellWidthPx; ++x) {
                    const bool on = (kGlyphRows[c][y] >> (7 - x)) & 1;
                    end.pixels[(top_px + y) * kScreenWidthPx + left_px + x] = on ? white : black;
                }
            }
        }
    }
    end.rgb = colours.rgb();
    return end;
}
