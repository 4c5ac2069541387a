// The end screen: the run's last picture dimmed within the display's colours, with its text on
// a band.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/end_screen.h"
#include "game/descent.h"
#include "runtime/font.h"
#include "runtime/program.h"
#include "script/script.h"
#include "tests/test_support.h"

namespace {

// The screen at the end of a run of the real game from the script's keys.
ScreenState screen_after(const std::string& script_text) {
    HeadlessRun run;
    run.script = parse_script(script_text).script;
    run_headless(run, [] { play_plummet(); });
    return screen_state();
}

// The text on a row of the end screen, read back through the glyphs in white on black ('?' for
// a cell that is no such character).
std::string row_text(const EndScreen& end, int row, ColorIndex white, ColorIndex black) {
    return text_in_cells(end.pixels.data(), row, kTextColumns, white, black);
}

ColorIndex index_showing(const EndScreen& end, uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (end.rgb[i] == rgb) return static_cast<ColorIndex>(i);
    ADD_FAILURE() << "no index shows " << std::hex << rgb;
    return 0;
}

TEST(EndScreen, DimmingHalvesEachColourWithinTheDisplaysOwn) {
    const std::pair<ColorValue, uint32_t> cases[] = {
        {63, 0x555555},  // bright white to dark grey
        {4, 0x550000},   // the crash's red
        {57, 0x000055},  // the sky's light blue
        {20, 0x550000},  // brown
        {56, 0x000000},  // dark grey to black
        {0, 0x000000},
    };
    for (const auto& [value, rgb] : cases)
        EXPECT_EQ(color_value_rgb(dimmed(value)), rgb) << int(value);
}

TEST(EndScreen, TheCrashDimmedWithTheTextOnABand) {
    const ScreenState crash = screen_after("key 5000 c\n");  // no canopy: the ground, in red
    ASSERT_EQ(color_value_rgb(crash.palette[0]), 0xAA0000u);
    const EndScreen end = compose_end_screen(
        crash, {"You crashed.", {"", "Space or Enter  jump again", "Esc             quit"}}, 10);
    const ColorIndex white = index_showing(end, 0xFFFFFF);
    const ColorIndex black = index_showing(end, 0x000000);
    const ColorIndex dim_red = index_showing(end, 0x550000);
    EXPECT_EQ(row_text(end, 10, white, black).find("You crashed."), 34u);
    EXPECT_EQ(row_text(end, 12, white, black).find("Space or Enter  jump again"), 27u);
    EXPECT_EQ(row_text(end, 13, white, black).find("Esc             quit"), 27u);
    // Outside the band the whole picture is the crash's red, dimmed.
    int dim = 0;
    for (int y = 0; y < 8 * kCellHeightPx; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x)
            dim += end.pixels[y * kScreenWidthPx + x] == dim_red;
    EXPECT_EQ(dim, 8 * kCellHeightPx * kScreenWidthPx);
    // Every colour shown is one of the display's 64.
    std::set<uint32_t> display;
    for (int v = 0; v < 64; ++v)
        display.insert(color_value_rgb(static_cast<ColorValue>(v)));
    for (uint32_t rgb : end.rgb)
        EXPECT_TRUE(display.count(rgb)) << std::hex << rgb;
}

TEST(EndScreen, APictureOfSixteenColoursStillGetsItsText) {
    ScreenState screen;
    screen.palette = kDefaultPalette;
    for (size_t p = 0; p < screen.pixels.size(); ++p)
        screen.pixels[p] = static_cast<ColorIndex>(p % 16);
    const EndScreen end = compose_end_screen(screen, {"Hello", {}}, 3);
    const ColorIndex white = index_showing(end, 0xFFFFFF);
    const ColorIndex black = index_showing(end, 0x000000);
    EXPECT_NE(white, black);
    EXPECT_EQ(row_text(end, 3, white, black).find("Hello"), 37u);
    // The picture's dimmed colours keep their pixels apart where they differ in the display.
    EXPECT_NE(end.pixels[0], end.pixels[15]);  // black and bright white
}

// Whether the cell at (row, column), both 1-based, shows character c of the font in ink on
// paper, pixel for pixel.
bool cell_shows(const EndScreen& end, int row, int column, uint8_t c, ColorIndex ink,
                ColorIndex paper) {
    for (int y = 0; y < kCellHeightPx; ++y) {
        for (int x = 0; x < kCellWidthPx; ++x) {
            const int px = (column - 1) * kCellWidthPx + x;
            const int py = (row - 1) * kCellHeightPx + y;
            const bool lit = (kGlyphRows[c][y] >> (7 - x)) & 1;
            if (end.pixels[py * kScreenWidthPx + px] != (lit ? ink : paper)) return false;
        }
    }
    return true;
}

TEST(EndScreen, EveryCharacterIsItsGlyphInWhiteOnBlack) {
    // All 256 characters of code page 437 in lines of the widest length, 78, and one longer
    // line cut to it.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::vector<std::string> lines = {all.substr(0, 78), all.substr(78, 78),
                                            all.substr(156, 78), all.substr(234) + all};
    ScreenState screen;
    const EndScreen end = compose_end_screen(screen, {"", lines}, 5);
    const ColorIndex white = index_showing(end, 0xFFFFFF);
    const ColorIndex black = index_showing(end, 0x000000);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = 5 + static_cast<int>(i);
        for (int column = 2; column <= 79; ++column) {
            const uint8_t c = static_cast<uint8_t>(lines[i][static_cast<size_t>(column - 2)]);
            EXPECT_TRUE(cell_shows(end, row, column, c, white, black))
                << "row " << row << ", column " << column << ", character " << int(c);
        }
        // The band's margin: one blank cell either side.
        EXPECT_TRUE(cell_shows(end, row, 1, ' ', white, black)) << row;
        EXPECT_TRUE(cell_shows(end, row, 80, ' ', white, black)) << row;
    }
}

TEST(EndScreen, RowsBeyondTheScreenAreLeftOut) {
    ScreenState screen;
    screen.pixels.fill(15);  // dimmed to grey, apart from the band
    const EndScreen low = compose_end_screen(screen, {"Last", {"below", "further"}}, 25);
    const ColorIndex white = index_showing(low, 0xFFFFFF);
    const ColorIndex black = index_showing(low, 0x000000);
    EXPECT_EQ(row_text(low, 25, white, black).find("Last"), 38u);
    EXPECT_EQ(row_text(low, 24, white, black).find_first_not_of('?'), 35u);  // the band's top
    const EndScreen high = compose_end_screen(screen, {"Gone", {"first", "second"}}, 0);
    EXPECT_EQ(row_text(high, 1, white, black).find("first"), 37u);
    EXPECT_EQ(row_text(high, 2, white, black).find("second"), 37u);
}

}  // namespace
