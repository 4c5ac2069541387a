#include "app/end_screen.h"

#include <algorithm>
#include <string_view>

#include "runtime/raster.h"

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
        // Two text colours and 16 dimmed ones can make 18, two more than fit; the last to come
        // then share an index.
        if (count_ < 16) {
            values_[count_] = value;
            return static_cast<ColorIndex>(count_++);
        }
        return nearest(value);
    }
    std::array<uint32_t, 16> rgb() const {
        std::array<uint32_t, 16> table{};
        // Places not given out are filled with black.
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
                // The squared differences of the three channels are summed: 10, 0 and 5 apart give
                // 125. On a tie the lower index stays.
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

namespace {

// Leaves a column on each side, so the band with its margins still fits the screen.
constexpr size_t kWidestLine = kTextColumns - 2;

// Draws one line of text in ink on black from the cell at (row, column), both 1-based; what
// falls outside the screen is left out.
void draw_text(EndScreen& end, std::string_view text, int row, int column, ColorIndex ink) {
    const Canvas canvas{end.pixels.data(), kScreenWidthPx, kScreenHeightPx};
    const int top_px = (row - 1) * kCellHeightPx;
    for (size_t i = 0; i < text.size(); ++i) {
        const int left_px = (column - 1 + static_cast<int>(i)) * kCellWidthPx;
        raster_glyph(canvas, left_px, top_px, static_cast<uint8_t>(text[i]), ink);
    }
}

}  // namespace

EndScreen compose_end_screen(const ScreenState& screen, const EndText& text, int first_row) {
    EndScreen end;
    Colours colours;
    // The text's two colours first, so that they always have an index of their own: black
    // takes index 0, which the glyphs leave around their strokes.
    const ColorIndex black = colours.index_of(kBlack);
    const ColorIndex white = colours.index_of(kBrightWhite);
    std::array<ColorIndex, 16> dim_index{};
    for (int i = 0; i < 16; ++i)
        dim_index[i] = colours.index_of(dimmed(screen.palette[i]));
    for (size_t p = 0; p < end.pixels.size(); ++p)
        end.pixels[p] = dim_index[screen.pixels[p] & 15];
    end.rgb = colours.rgb();

    const std::string_view title = std::string_view(text.title).substr(0, kWidestLine);
    size_t widest = title.size();
    for (const std::string& line : text.lines)
        widest = std::max(widest, std::min(line.size(), kWidestLine));
    const int rows = static_cast<int>(text.lines.size()) + (title.empty() ? 0 : 1);
    if (rows == 0) return end;

    // The band: one cell of margin all round the text.
    const int band_columns = static_cast<int>(widest) + 2;
    const int band_left_px = (kTextColumns - band_columns) / 2 * kCellWidthPx;
    const int band_top_px = std::max((first_row - 2) * kCellHeightPx, 0);
    const int band_bottom_px = std::min((first_row + rows) * kCellHeightPx, kScreenHeightPx);
    for (int y = band_top_px; y < band_bottom_px; ++y) {
        std::fill_n(end.pixels.begin() + y * kScreenWidthPx + band_left_px,
                    band_columns * kCellWidthPx, black);
    }
    int row = first_row;
    const int block_column = (kTextColumns - static_cast<int>(widest)) / 2 + 1;
    if (!title.empty()) {
        const int title_column = (kTextColumns - static_cast<int>(title.size())) / 2 + 1;
        draw_text(end, title, row++, title_column, white);
    }
    for (const std::string& line : text.lines)
        draw_text(end, std::string_view(line).substr(0, kWidestLine), row++, block_column, white);
    return end;
}
