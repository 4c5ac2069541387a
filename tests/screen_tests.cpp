// The screen and drawing services on the real 640 x 350 screen, run as whole programs on the
// headless platform: the mode, colours, text output with its scrolling, the drawing calls with
// their colour and last-point rules, and every run-time error they raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/font.h"
#include "runtime/frame.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"

namespace {

// Runs body as the whole program; the test fails unless body runs to its last statement.
void run(std::function<void()> body) {
    // Each call builds its own platform, so a test can run several programs one after another, as
    // the table-driven tests do with one run per case.
    HeadlessRun platform;
    run_checked(platform, std::move(body));
}

// The stored colour index, not the colour the display shows for it. Pixels lie row after row, so
// (25, 2) is at 2 * 640 + 25 = 1305. Nothing checks the range: x must be 0 to 639 and y 0 to 349.
ColorIndex pixel(int x, int y) {
    return screen_state().pixels[static_cast<size_t>(y * kScreenWidthPx + x)];
}

// Inclusive bounds of the pixels found. The starting values are inverted, one past the far edges
// for the minimums and -1 for the maximums, so the first pixel found replaces all four. When the
// colour is nowhere on the screen they stay so and count is 0; check count before trusting the
// bounds.
struct Extent {
    int min_x = kScreenWidthPx;
    int max_x = -1;
    int min_y = kScreenHeightPx;
    int max_y = -1;
    int count = 0;
};

// Where the pixels of a colour lie on the screen.
Extent extent_of(ColorIndex color) {
    Extent e;
    for (int y = 0; y < kScreenHeightPx; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x)
            if (pixel(x, y) == color) {
                e.min_x = std::min(e.min_x, x);
                e.max_x = std::max(e.max_x, x);
                e.min_y = std::min(e.min_y, y);
                e.max_y = std::max(e.max_y, y);
                ++e.count;
            }
    return e;
}

// Whether every pixel of the screen is color inside the rectangle and 0 outside it.
testing::AssertionResult only_rectangle(int x_min, int y_min, int x_max, int y_max,
                                        ColorIndex color) {
    for (int y = 0; y < kScreenHeightPx; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x) {
            // Both corners belong to the rectangle. With x_max below x_min no pixel is inside, so
            // the callers' rectangle 0, 0, -1, -1 asks for a screen that is 0 throughout.
            const bool inside = x >= x_min && x <= x_max && y >= y_min && y <= y_max;
            if (pixel(x, y) != (inside ? color : 0))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(pixel(x, y));
        }
    return testing::AssertionSuccess();
}

// Whether the text cell shows the character's glyph in foreground on 0, pixel for pixel.
testing::AssertionResult cell_shows(int row, int column, uint8_t character, ColorIndex foreground) {
    for (int y = 0; y < kCellHeightPx; ++y)
        for (int x = 0; x < kCellWidthPx; ++x) {
            // Bit 7 of a glyph row is the leftmost pixel: x 0 shifts by 7, x 7 by 0.
            const bool on = (kGlyphRows[character][y] >> (7 - x)) & 1;
            // Rows and columns of text count from 1, pixels from 0: column 41 begins at x 40 * 8 =
            // 320.
            const int px = (column - 1) * kCellWidthPx + x;
            const int py = (row - 1) * kCellHeightPx + y;
            if (pixel(px, py) != (on ? foreground : 0))
                return testing::AssertionFailure()
                       << "cell (" << row << ", " << column << ") pixel (" << x << ", " << y
                       << ") is " << int(pixel(px, py));
        }
    return testing::AssertionSuccess();
}

// Every pixel of the text row has the colour.
bool text_row_is(int row, ColorIndex color) {
    // Text row 24, with cells 14 pixels high, covers y 322 to 335; the upper bound of the loop,
    // 336, is already row 25.
    for (int y = (row - 1) * kCellHeightPx; y < row * kCellHeightPx; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x)
            if (pixel(x, y) != color) return false;
    return true;
}

// Both count from 1. The column may be 81 after text that ended exactly in column 80: the cursor
// then waits past the edge until the next output.
void expect_cursor(int row, int column) {
    EXPECT_EQ(screen_state().cursor_row, row);
    EXPECT_EQ(screen_state().cursor_column, column);
}

// The point is compared as the last call gave it, so coordinates off the screen are valid
// expectations here.
void expect_last_point(int x, int y) {
    EXPECT_EQ(screen_state().last_x, x);
    EXPECT_EQ(screen_state().last_y, y);
}

// ---- Entering the mode ----

TEST(SetScreenMode, EntersTheModeWithItsDefaults) {
    run([] {
        set_screen_mode();
        const ScreenState& s = screen_state();
        EXPECT_TRUE(s.mode_set);
        // Entries are display colour values, not indices: index 6 holds 20, which the frame below
        // shows as 0xAA5500, and indices 8 to 15 hold 56 to 63. Entry 0 is the background.
        EXPECT_EQ(s.palette, (std::array<ColorValue, 16>{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59,
                                                         60, 61, 62, 63}));
        EXPECT_EQ(s.foreground, 15);
        expect_cursor(1, 1);
        expect_last_point(320, 175);
        EXPECT_TRUE(
            std::all_of(s.pixels.begin(), s.pixels.end(), [](ColorIndex p) { return p == 0; }));
        // The display shows the sixteen colours of the mode, index 6 brown.
        const Frame frame = current_frame();
        // Compares pointers: the frame refers to the screen's own pixels and holds no copy, so
        // later drawing shows through a frame taken earlier.
        EXPECT_EQ(frame.pixels, s.pixels.data());
        EXPECT_EQ(frame.rgb, (std::array<uint32_t, 16>{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                                       0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}));
    });
}

// Every part of the state is first moved away from its default, so a later call that reset any of
// them would show.
TEST(SetScreenMode, LaterCallsKeepEverything) {
    run([] {
        set_screen_mode();
        fill_box(10, 10, 200, 100, 14);
        draw_circle(300, 200, 40, 4);
        set_colors(7, 9);
        set_text_cursor(3, 5);
        print_integer(42);
        draw_line(1, 2, 30, 40, 2);
        // A copy, since screen_state() gives the live state; a reference would compare the state
        // with itself.
        const ScreenState before = screen_state();
        set_screen_mode();
        set_screen_mode();
        const ScreenState& after = screen_state();
        EXPECT_EQ(after.pixels, before.pixels);
        EXPECT_EQ(after.palette[0], 9);
        EXPECT_EQ(after.palette, before.palette);
        EXPECT_EQ(after.foreground, 7);
        EXPECT_EQ(after.cursor_row, before.cursor_row);
        EXPECT_EQ(after.cursor_column, before.cursor_column);
        expect_last_point(30, 40);
        // Background 9 is a display value and shows as 0x0000FF. It differs from colour index 9,
        // whose palette entry is 57 and shows as 0x5555FF.
        EXPECT_EQ(current_frame().rgb[0], 0x0000FFu);
    });
}

// ---- Colours ----

TEST(SetColors, RedBackgroundShowsAWhollyRedScreen) {
    run([] {
        set_screen_mode();
        fill_box(0, 0, 639, 349, 15);
        clear_screen();
        // The clear has left index 0 in every pixel, and set_colors puts 4 into palette entry 0.
        // The red therefore comes from the palette alone, not from drawing.
        set_colors(4, 4);
        const Frame frame = current_frame();
        // ASSERT leaves the body at the first wrong pixel; EXPECT could report up to 224000 of
        // them.
        for (int i = 0; i < kScreenWidthPx * kScreenHeightPx; ++i)
            ASSERT_EQ(frame.rgb[frame.pixels[i]], 0xAA0000u) << "pixel " << i;
    });
}

TEST(SetColors, BackgroundRecoloursPixelsDrawnBefore) {
    run([] {
        set_screen_mode();
        fill_box(0, 0, 99, 99, 15);
        fill_box(20, 20, 29, 29, 0);  // drawn in 0 before the background changes
        const auto pixels_before = screen_state().pixels;
        set_colors(7, 9);
        EXPECT_EQ(screen_state().pixels, pixels_before);  // no stored pixel changes
        EXPECT_EQ(screen_state().foreground, 7);
        const Frame frame = current_frame();
        // Three points are looked up: one drawn in 0, one never drawn and one drawn in 15. The
        // first two hold index 0 and take the new background together; the third keeps white.
        EXPECT_EQ(frame.rgb[frame.pixels[25 * kScreenWidthPx + 25]], 0x0000FFu);
        EXPECT_EQ(frame.rgb[frame.pixels[200 * kScreenWidthPx + 500]], 0x0000FFu);
        EXPECT_EQ(frame.rgb[frame.pixels[5 * kScreenWidthPx + 5]], 0xFFFFFFu);
        EXPECT_EQ(frame.rgb[9], 0x5555FFu);  // index 9 keeps its own colour
    });
}

TEST(SetColors, Background255ChangesOnlyTheForeground) {
    run([] {
        set_screen_mode();
        // Gives the palette a background other than the default 0, so that 255 can be seen to
        // leave it alone. The cursor and last point are moved from their defaults for the same
        // reason.
        set_colors(15, 9);
        set_text_cursor(4, 6);
        draw_line(0, 0, 5, 5, 3);
        set_colors(2, 255);
        EXPECT_EQ(screen_state().foreground, 2);
        EXPECT_EQ(screen_state().palette[0], 9);
        expect_cursor(4, 6);
        expect_last_point(5, 5);
        EXPECT_EQ(pixel(3, 3), 3);
    });
}

// A clear puts index 0 in each pixel and returns the cursor to (1, 1) and the last point to (320,
// 175), but leaves the colours. Background 9 thus still shows on the cleared screen.
TEST(ClearScreen, KeepsPaletteAndForeground) {
    run([] {
        set_screen_mode();
        set_colors(7, 9);
        fill_box(0, 0, 639, 349, 12);
        set_text_cursor(10, 20);
        draw_line(1, 1, 50, 60, 5);
        clear_screen();
        EXPECT_TRUE(only_rectangle(0, 0, -1, -1, 0));
        EXPECT_EQ(screen_state().palette[0], 9);
        EXPECT_EQ(screen_state().foreground, 7);
        expect_cursor(1, 1);
        expect_last_point(320, 175);
    });
}

// ---- Drawing ----
// Which pixels the rasterisers set is checked on small canvases in raster_tests; here, what the
// services add: the real screen's edges, the colour argument and the last point.

struct BoxCase {
    // Becomes part of the test's name through the generator at the end of the suite, so GoogleTest
    // needs it to be unique and made of letters, digits and underscores.
    const char* name;
    // The corners as handed to fill_box, in either order and possibly off the screen.
    int16_t x1, y1, x2, y2;
    int x_min, y_min, x_max, y_max;  // the filled pixels; x_max < x_min when none
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; it must stay in
// the namespace of BoxCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class FillBox : public testing::TestWithParam<BoxCase> {};

TEST_P(FillBox, FillsTheClampedBox) {
    const BoxCase c = GetParam();
    run([&c] {
        set_screen_mode();
        fill_box(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_TRUE(only_rectangle(c.x_min, c.y_min, c.x_max, c.y_max, 9));
        // The last point is the second corner as passed: (640, 350) for the whole screen although
        // the fill ends at (639, 349), and (320, 100) when the corners are reversed.
        expect_last_point(c.x2, c.y2);  // unclipped
    });
}

// Both corners are filled, so x 320 to 325 and y 100 to 110 make 6 by 11 pixels. Boxes that miss
// the screen altogether expect the empty rectangle 0, 0, -1, -1 and must not be pulled onto an
// edge.
INSTANTIATE_TEST_SUITE_P(
    Screen, FillBox,
    testing::Values(BoxCase{"whole_screen_one_past", 0, 0, 640, 350, 0, 0, 639, 349},
                    BoxCase{"parked_obstacle", -135, -107, -65, -93, 0, 0, -1, -1},
                    BoxCase{"clamped_left", -10, 5, 10, 8, 0, 5, 10, 8},
                    BoxCase{"six_by_eleven", 320, 100, 325, 110, 320, 100, 325, 110},
                    BoxCase{"corners_reversed", 325, 110, 320, 100, 320, 100, 325, 110},
                    BoxCase{"ground", 0, 250, 640, 350, 0, 250, 639, 349},
                    BoxCase{"below_the_screen", 0, 350, 639, 400, 0, 0, -1, -1}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(DrawLine, ClipsAtTheScreenEdges) {
    run([] {
        set_screen_mode();
        draw_line(320, -20, 320, 20, 11);
        EXPECT_TRUE(only_rectangle(320, 0, 320, 20, 11));
        expect_last_point(320, 20);

        // only_rectangle looks at the whole screen, so the first line has to go before the next
        // one is checked. The line after that needs no clear, since this one draws nothing.
        clear_screen();
        draw_line(-50, -3, 700, -1, 11);  // wholly above
        EXPECT_TRUE(only_rectangle(0, 0, -1, -1, 0));
        expect_last_point(700, -1);

        draw_line(639, 349, 700, 400, 11);  // only the corner pixel lies on the screen
        EXPECT_TRUE(only_rectangle(639, 349, 639, 349, 11));
    });
}

struct RadiusCase {
    float radius;
    int rounded;
    // Smaller than the horizontal radius, because the mode's pixels are taller than wide: a radius
    // of 20 reaches 20 columns to each side but 15 rows up and down.
    int vertical;  // the outline's vertical radius at the mode's aspect
};

// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4, while -0.5 becomes 0 and so is
// no negative radius. Radius 2.5 at (300, 170) then spans x 298 to 302 and y 169 to 171.
TEST(DrawCircle, RadiusRoundsToNearestWithTiesToEven) {
    const RadiusCase cases[] = {{0.0f, 0, 0},    {0.4f, 0, 0},    {-0.4f, 0, 0},
                                {-0.5f, 0, 0},   {2.5f, 2, 1},    {3.5f, 4, 3},
                                {20.4f, 20, 15}, {19.6f, 20, 15}, {202.0f, 202, 148}};
    for (const RadiusCase& c : cases) {
        // A run of its own for each radius: extent_of covers all pixels of colour 5, so a circle
        // left from the case before would widen the bounds.
        run([&c] {
            set_screen_mode();
            draw_circle(300, 170, c.radius, 5);
            const Extent e = extent_of(5);
            EXPECT_EQ(e.min_x, 300 - c.rounded) << "radius " << c.radius;
            EXPECT_EQ(e.max_x, 300 + c.rounded) << "radius " << c.radius;
            EXPECT_EQ(e.min_y, 170 - c.vertical) << "radius " << c.radius;
            EXPECT_EQ(e.max_y, 170 + c.vertical) << "radius " << c.radius;
            // A radius that rounds to 0 still draws the centre pixel.
            if (c.rounded == 0) {
                EXPECT_EQ(e.count, 1);
            }
        });
    }
}

TEST(DrawCircle, CentreOffTheScreenDrawsOnlyWhatIsOnIt) {
    run([] {
        set_screen_mode();
        // The last point becomes the centre even though it lies off the screen.
        draw_circle(-10, 100, 20, 6);  // reaches x 10 on the screen
        const Extent e = extent_of(6);
        EXPECT_EQ(e.min_x, 0);
        EXPECT_EQ(e.max_x, 10);
        EXPECT_EQ(pixel(10, 100), 6);
        expect_last_point(-10, 100);
        // Both circles use colour 6, so the first has to be removed before the second can be shown
        // to draw nothing.
        clear_screen();
        draw_circle(320, -200, 20, 6);  // wholly above
        EXPECT_EQ(extent_of(6).count, 0);
    });
}

struct ColorCase {
    int16_t argument;
    ColorIndex drawn;
};

// Apart from -1, the low eight bits of the argument are taken and a result above 15 becomes 15. So
// 259 is 256 + 3 and draws 3, -253 has the low byte 3 and draws 3, -2 has 254 and draws 15, 16
// draws 15 and not 0, and -256 draws 0.
TEST(DrawingColor, MinusOneIsTheForegroundAndOnlyTheLowBitsCount) {
    const ColorCase cases[] = {{-1, 7},   {0, 0},   {5, 5},    {15, 15}, {16, 15},
                               {255, 15}, {259, 3}, {-253, 3}, {-2, 15}, {-256, 0}};
    for (const ColorCase& c : cases) {
        SCOPED_TRACE("colour argument " + std::to_string(c.argument));
        run([&c] {
            set_screen_mode();
            // Foreground 7 instead of the default 15, or -1 could not be told from the arguments
            // that end up as 15.
            set_colors(7, 255);
            // Refills the screen with 12 before each call. No case expects 12, so the pixel
            // checked must come from the call itself, even where the expected colour is 0, and
            // nothing is left from the operation before.
            const auto on_grey = [](const char* operation, const std::function<void()>& draw, int x,
                                    int y, ColorIndex drawn) {
                fill_box(0, 0, 639, 349, 12);
                draw();
                EXPECT_EQ(pixel(x, y), drawn) << operation;
            };
            const int16_t color = c.argument;
            // The box, the line and the circle are each reduced to one pixel: equal corners, equal
            // ends, radius 0. The paint spreads over the whole refilled screen, and only its
            // starting pixel is checked.
            on_grey(
                "fill_box", [color] { fill_box(1, 1, 1, 1, color); }, 1, 1, c.drawn);
            on_grey(
                "draw_line", [color] { draw_line(3, 1, 3, 1, color); }, 3, 1, c.drawn);
            on_grey(
                "paint", [color] { paint(7, 1, color); }, 7, 1, c.drawn);
            if (color >= -1)  // draw_circle refuses colours below -1
                on_grey(
                    "draw_circle", [color] { draw_circle(5, 1, 0, color); }, 5, 1, c.drawn);
        });
    }
}

// ---- Boundary fill ----

TEST(Paint, DoesNothingFromThePaintColourOrOffTheScreen) {
    // A paint stops at pixels of its own colour, so starting on one leaves nothing to fill. In
    // each of these cases the last point still moves to the starting point given.
    run([] {
        set_screen_mode();
        draw_circle(320, 175, 30, 15);
        const auto before = screen_state().pixels;
        paint(320 + 30, 175, 15);  // on the outline itself
        EXPECT_EQ(screen_state().pixels, before);
        expect_last_point(350, 175);
        // The first four points lie one pixel past the left, right, top and bottom edges; the last
        // takes the extreme int16_t values, for which a pixel offset worked out before the range
        // check would lie far outside the screen.
        for (const auto& [x, y] : {std::pair<int16_t, int16_t>{-1, 175},
                                   {640, 175},
                                   {320, -1},
                                   {320, 350},
                                   {-32768, 32767}}) {
            paint(x, y, 4);
            EXPECT_EQ(screen_state().pixels, before) << x << ", " << y;
            expect_last_point(x, y);
        }
    });
}

// Only the paint's own colour is a border. The box in 5 and the diagonal in 2, which runs from
// corner to corner, do not hold back a paint in 8; they are painted over.
TEST(Paint, FillsTheWholeScreen) {
    run([] {
        set_screen_mode();
        fill_box(10, 10, 20, 20, 5);
        draw_line(0, 349, 639, 0, 2);
        paint(600, 300, 8);
        EXPECT_TRUE(only_rectangle(0, 0, 639, 349, 8));
        expect_last_point(600, 300);
    });
}

// Border at every pixel with both coordinates odd, drawn through the services: a fill of it has
// hundreds of one-pixel stretches waiting at once, more than the queue holds.
void draw_lattice(int16_t color) {
    // The columns must come first: the second loop then erases the even rows with 0, which leaves
    // the colour at odd x on odd rows. In the other order the vertical lines would stay whole and
    // the screen would be split into separate strips.
    for (int16_t x = 1; x < kScreenWidthPx; x += 2)
        draw_line(x, 0, x, kScreenHeightPx - 1, color);
    for (int16_t y = 0; y < kScreenHeightPx; y += 2)
        draw_line(0, y, kScreenWidthPx - 1, y, 0);
}

// ---- Text ----

struct IntegerCase {
    int16_t value;
    // The whole item as printed: a minus sign or a blank in its place, the digits, and one blank
    // after them.
    const char* text;
};

TEST(PrintInteger, SignDigitsAndTrailingBlank) {
    const IntegerCase cases[] = {{-32768, "-32768 "}, {32767, " 32767 "}, {0, " 0 "},
                                 {15000, " 15000 "},  {-50, "-50 "},      {7, " 7 "}};
    for (const IntegerCase& c : cases) {
        run([&c] {
            set_screen_mode();
            set_text_cursor(3, 10);
            print_integer(c.value);
            const int length = static_cast<int>(std::strlen(c.text));
            // Reads from column 1 to one cell past the item. For -32768 the text is 7 cells long,
            // so 9 + 7 + 1 = 17 cells are read: nine blanks, the item in columns 10 to 16, and a
            // blank after it.
            EXPECT_EQ(text_on_row(screen_state(), 3, 9 + length + 1),
                      std::string(9, ' ') + c.text + " ")
                << c.value;
            expect_cursor(3, 10 + length);
        });
    }
}

TEST(PrintInteger, ItemThatDoesNotFitStartsOnTheNextRow) {
    run([] {
        set_screen_mode();
        fill_box(0, 0, 639, 349, 2);  // cells never written keep this colour
        // The item " 7 " needs three cells and only columns 79 and 80 are left, so it moves to row
        // 6 whole and is not split.
        set_text_cursor(5, 79);
        print_integer(7);
        // The top left pixel of column 79; the next check takes the bottom right pixel of column
        // 80. A blank written into either cell would have turned them to 0.
        EXPECT_EQ(pixel(78 * 8, 4 * 14), 2);  // row 5, columns 79 and 80 untouched
        EXPECT_EQ(pixel(79 * 8 + 7, 4 * 14 + 13), 2);
        EXPECT_EQ(text_on_row(screen_state(), 6, 3), " 7 ");
        expect_cursor(6, 4);

        set_text_cursor(8, 78);
        print_integer(7);  // fits exactly
        for (int column = 78; column <= 80; ++column)
            EXPECT_TRUE(cell_shows(8, column, " 7 "[column - 78], 15)) << column;
        // Filling column 80 does not move the cursor down. It rests at column 81, and the row
        // changes only when something more is printed.
        expect_cursor(8, 81);
        print_integer(3);  // no room left at all: starts the next row
        EXPECT_EQ(text_on_row(screen_state(), 9, 3), " 3 ");
        expect_cursor(9, 4);
    });
}

TEST(PrintLine, LongTextWrapsAtColumn81) {
    run([] {
        set_screen_mode();
        set_text_cursor(2, 1);
        // A text wider than a row is split, unlike an item that merely lacks room: 80 characters
        // go on row 2 and the remaining 3 on row 3. The line end of print_line itself then moves
        // the cursor to row 4.
        print_line(std::string(83, 'x'));  // starts in column 1: no line end before it
        EXPECT_EQ(text_on_row(screen_state(), 2, 80), std::string(80, 'x'));
        EXPECT_EQ(text_on_row(screen_state(), 3, 4), "xxx ");
        expect_cursor(4, 1);
    });
}

TEST(PrintLine, AltitudeLineLayout) {
    run([] {
        set_screen_mode();
        set_colors(7, 9);
        set_text_cursor(1, 1);
        print_integer(15000);
        print_line(" feet  ");
        // The number takes 7 cells and the text another 7, so the blanks between them are the
        // number's trailing one and the text's leading one. Cell 15 was never written and reads as
        // blank.
        EXPECT_EQ(text_on_row(screen_state(), 1, 15), " 15000  feet   ");
        for (int column = 1; column <= 14; ++column)
            EXPECT_TRUE(cell_shows(1, column, " 15000  feet  "[column - 1], 7));
        expect_cursor(2, 1);
    });
}

TEST(PrintLine, GlyphPixelsInForegroundAndTheRestIn0) {
    run([] {
        set_screen_mode();
        // A coloured ground under the text shows that a cell is written whole: the pixels of a
        // glyph that are off become 0 and do not let colour 4 through.
        fill_box(0, 0, 639, 349, 4);
        set_colors(14, 255);
        set_text_cursor(12, 40);
        print_line("1Y");
        EXPECT_TRUE(cell_shows(12, 40, '1', 14));
        EXPECT_TRUE(cell_shows(12, 41, 'Y', 14));
        // Column 40 starts at x 312, so 311 is the last pixel of column 39; x 328 is the first of
        // column 42. Both are taken on the top line of row 12, y 154.
        EXPECT_EQ(pixel(39 * 8 - 1, 11 * 14), 4);  // the cells left and right are untouched
        EXPECT_EQ(pixel(41 * 8, 11 * 14), 4);
    });
}

// Each text row r filled with colour r % 15 + 1, so that moved rows can be recognised.
void fill_text_rows() {
    // Row 1 gets colour 2, row 14 gets 15 and row 15 gets 1. The colour is never 0, so an emptied
    // row stands out, and neighbouring rows differ, so a shift by one row shows.
    for (int16_t row = 1; row <= kTextRows; ++row)
        fill_box(0, (row - 1) * 14, 639, row * 14 - 1, row % 15 + 1);
}

TEST(PrintLine, LineEndOnRow24ScrollsTheTextWindow) {
    run([] {
        set_screen_mode();
        fill_text_rows();
        set_text_cursor(24, 1);
        print_line("Y");
        // Each row now has the colour of the row that was below it: row 1 shows 2 % 15 + 1 = 3,
        // and row 22 shows the 9 of the old row 23.
        for (int row = 1; row <= 22; ++row)
            EXPECT_TRUE(text_row_is(row, (row + 1) % 15 + 1)) << "row " << row;
        EXPECT_TRUE(cell_shows(23, 1, 'Y', 15));  // written on row 24 before it moved up
        // The cell beside the Y, in what is now row 23, still has the old row 24's colour 10: the
        // row moves up with its ground, not only its text.
        EXPECT_EQ(pixel(8, 22 * 14), 24 % 15 + 1);
        EXPECT_TRUE(text_row_is(24, 0));
        // The scroll covers rows 1 to 24 only. Row 25 keeps its colour, and the cursor stays on
        // row 24, the emptied one.
        EXPECT_TRUE(text_row_is(25, 25 % 15 + 1));
        expect_cursor(24, 1);
    });
}

// The character is written on row 25 and stays there, because the scroll moves only the rows above
// it. The cursor then goes to row 24, not back to row 25.
TEST(PrintLine, LineEndOnRow25ScrollsAndKeepsRow25) {
    run([] {
        set_screen_mode();
        fill_text_rows();
        set_text_cursor(25, 1);
        print_line("1");
        EXPECT_TRUE(cell_shows(25, 1, '1', 15));
        EXPECT_EQ(pixel(8, 24 * 14), 25 % 15 + 1);
        EXPECT_TRUE(text_row_is(23, 24 % 15 + 1));
        EXPECT_TRUE(text_row_is(24, 0));
        expect_cursor(24, 1);
    });
}

TEST(PrintLine, LineEndAboveRow24MovesDown) {
    run([] {
        set_screen_mode();
        fill_text_rows();
        const auto before = screen_state().pixels;
        set_text_cursor(23, 80);
        // An empty text leaves only the line end. Above row 24 that moves the cursor to column 1
        // of the next row and changes no pixel.
        print_line("");
        EXPECT_EQ(screen_state().pixels, before);
        expect_cursor(24, 1);
    });
}

// ---- Drawing only what is read ----

struct ReadCase {
    const char* name;
    // Must end in a call that reads the pixels. The test after this one shows that looking at the
    // screen state does not draw held calls, so whatever came after the last read would be absent
    // from the copy compared.
    std::function<void()> body;  // draws, then reads the pixels (a paint, the text window's scroll)
};

// The screen right after each case's body, drawn call by call or only as read.
std::vector<ColorIndex> screen_after(const ReadCase& c, Drawing drawing) {
    std::vector<ColorIndex> pixels;
    run([&] {
        set_screen_mode();
        set_drawing(drawing);
        c.body();
        // Copied while the program is still running, so that the screens of two separate runs can
        // be compared afterwards.
        pixels.assign(screen_state().pixels.begin(), screen_state().pixels.end());
    });
    return pixels;
}

TEST(HeldDrawing, WhatIsReadIsWhatEveryCallDrew) {
    const ReadCase cases[] = {
        {"outline_crossed_by_a_line_and_text",
         [] {
             draw_circle(320, 175, 60, 15);
             draw_line(250, 170, 390, 180, 15);  // cuts the disc in two
             set_colors(15, 255);
             set_text_cursor(13, 38);
             // The two cells cover x 296 to 311 and y 168 to 181, where the line crosses them, and
             // their blank pixels write 0 over it. The border the paint meets thus depends on the
             // held calls being drawn in the order they were made.
             print_line("XO");  // glyphs of the border colour inside the disc
             fill_box(300, 150, 310, 160, 4);
             paint(320, 200, 15);
         }},
        {"more_calls_than_are_held",
         [] {
             // Each line has a column of its own and is drawn in 2 or 5, never 0, so a call lost
             // when too many are held leaves a gap in the picture.
             for (int16_t x = 0; x < 600; ++x)  // above the disc, which the paint keeps to
                 draw_line(x, static_cast<int16_t>(x % 7), x, static_cast<int16_t>(100 + x % 13),
                           static_cast<int16_t>(x % 3 == 0 ? 2 : 5));
             draw_circle(320, 250, 30, 4);
             paint(320, 250, 4);
         }},
        {"a_paint_after_a_clear",
         [] {
             // The box and the first circle use 3, the colour of the later paint. If the clear did
             // not remove them, the paint would start on its own border colour and do nothing.
             fill_box(0, 0, 639, 349, 3);
             draw_circle(100, 100, 20, 3);
             clear_screen();
             draw_circle(320, 175, 20, 3);
             paint(320, 175, 3);
         }},
        {"paints_one_after_another",
         [] {
             draw_circle(320, 175, 20, 15);
             paint(320, 175, 15);
             draw_circle(320, 190, 20, 0);
             // Here 0 is both border and fill: starting on the first disc's edge, the paint erases
             // the part of that disc inside the second outline. Each paint in this case works on
             // what the one before it left.
             paint(320, 190, 0);
             draw_line(300, 180, 340, 180, 11);
             draw_circle(320, 175, 4, 14);
             paint(320, 175, 14);
         }},
        {"the_text_window_scrolls_what_was_written",
         [] {
             set_text_cursor(23, 1);
             print_line("Row 23");
             // y 330 lies within text row 24. The next text is written over part of the line, and
             // the scroll then moves both up 14 pixels, the line to y 316.
             draw_line(0, 330, 639, 330, 6);
             print_line("Row 24, then scrolled");
         }},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(screen_after(c, Drawing::when_read), screen_after(c, Drawing::every_call))
            << c.name;
}

TEST(HeldDrawing, WhatNothingReadIsNotDrawnUntilEveryCallIsAgain) {
    run([] {
        set_screen_mode();
        set_drawing(Drawing::when_read);
        draw_circle(320, 175, 30, 15);
        print_line("held");
        // Text is drawn in the default foreground 15, the circle's colour, so a count of 0 covers
        // both held calls.
        EXPECT_EQ(extent_of(15).count, 0);
        expect_last_point(320, 175);  // the call itself took effect
        // Going back to drawing every call first draws what was held; the two checks below find
        // the circle and the text with no paint or scroll in between.
        set_drawing(Drawing::every_call);
        EXPECT_EQ(pixel(350, 175), 15);
        EXPECT_EQ(text_on_row(screen_state(), 1, 4), "held");
    });
}

// ---- Run-time errors ----

struct ErrorCase {
    const char* name;
    std::function<void()> body;
    // Only the beginning of the report. The test adds the module part, and the address that
    // follows is not compared.
    const char* message;
    // The default lets the cases leave it out; only the one that needs a missing display sets it.
    DisplayAvailable display = DisplayAvailable::yes;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RunTimeError : public testing::TestWithParam<ErrorCase> {};

TEST_P(RunTimeError, EndsTheProgramWithTheReport) {
    const ErrorCase& c = GetParam();
    // Not done through run, because the case decides whether there is a display and the program is
    // expected to end in the error, not at its last statement.
    HeadlessRun platform({{12, 0, 0, 0}, {}, c.display});
    const CheckedRun run = run_checked(platform, c.body, ExpectedEnd::fatal_error);
    // rfind with position 0 can match only at the start of the output, so this is a prefix test; a
    // message further on would not pass.
    EXPECT_EQ(run.output.rfind(std::string(c.message) + " in module PLUMMET  at address ", 0), 0u)
        << run.output;
}

// Puts the switch into the mode before a body, so that the error comes from the arguments and not
// from the missing mode. The body is captured by value because the returned function is stored in
// the case table and called long after this one has returned.
const auto in_mode = [](std::function<void()> body) {
    return [body] {
        set_screen_mode();
        body();
    };
};

// Values sit just outside the accepted ranges: foreground 16, background 64 and 254 (255 is
// accepted), row 26, column 81. Radii are judged after rounding: -0.6 becomes -1 and is refused
// while -0.5 passes as 0, and 32767.5 goes to the even 32768 and overflows while 32767.4 passes.
INSTANTIATE_TEST_SUITE_P(
    Screen, RunTimeError,
    testing::Values(
        ErrorCase{"no_display", [] { set_screen_mode(); }, "Illegal function call",
                  DisplayAvailable::no},
        ErrorCase{"draw_line_before_the_mode", [] { draw_line(0, 0, 1, 1, 15); },
                  "Illegal function call"},
        ErrorCase{"fill_box_before_the_mode", [] { fill_box(0, 0, 1, 1, 15); },
                  "Illegal function call"},
        ErrorCase{"draw_circle_before_the_mode", [] { draw_circle(5, 5, 2, 15); },
                  "Illegal function call"},
        ErrorCase{"paint_before_the_mode", [] { paint(5, 5, 15); }, "Illegal function call"},
        ErrorCase{"foreground_16", in_mode([] { set_colors(16, 0); }), "Illegal function call"},
        ErrorCase{"foreground_negative", in_mode([] { set_colors(-1, 0); }),
                  "Illegal function call"},
        ErrorCase{"background_64", in_mode([] { set_colors(7, 64); }), "Illegal function call"},
        ErrorCase{"background_254", in_mode([] { set_colors(7, 254); }), "Illegal function call"},
        ErrorCase{"background_negative", in_mode([] { set_colors(7, -1); }),
                  "Illegal function call"},
        ErrorCase{"cursor_row_0", in_mode([] { set_text_cursor(0, 1); }), "Illegal function call"},
        ErrorCase{"cursor_row_26", in_mode([] { set_text_cursor(26, 1); }),
                  "Illegal function call"},
        ErrorCase{"cursor_column_0", in_mode([] { set_text_cursor(1, 0); }),
                  "Illegal function call"},
        ErrorCase{"cursor_column_81", in_mode([] { set_text_cursor(1, 81); }),
                  "Illegal function call"},
        ErrorCase{"negative_radius", in_mode([] { draw_circle(5, 5, -1.0f, 15); }),
                  "Illegal function call"},
        ErrorCase{"radius_rounding_to_minus_1", in_mode([] { draw_circle(5, 5, -0.6f, 15); }),
                  "Illegal function call"},
        ErrorCase{"circle_colour_below_minus_1", in_mode([] { draw_circle(5, 5, 2, -2); }),
                  "Illegal function call"},
        ErrorCase{"radius_32768", in_mode([] { draw_circle(5, 5, 32768.0f, 15); }), "Overflow"},
        ErrorCase{"radius_rounding_to_32768", in_mode([] { draw_circle(5, 5, 32767.5f, 15); }),
                  "Overflow"},
        ErrorCase{"radius_100000", in_mode([] { draw_circle(5, 5, 100000.0f, 15); }), "Overflow"},
        ErrorCase{"paint_queue_full", in_mode([] {
                      draw_lattice(9);
                      // Row 174 is even and therefore empty from edge to edge. The rows above and
                      // below have a one-pixel gap at each even x, 320 of them per row, and these
                      // are what fills the queue.
                      paint(0, 174, 9);
                  }),
                  "Out of memory"},
        // Drawing only what is read: the lattice is held back, then drawn for the paint.
        ErrorCase{"paint_queue_full_drawn_when_read", in_mode([] {
                      set_drawing(Drawing::when_read);
                      draw_lattice(9);
                      paint(0, 174, 9);
                  }),
                  "Out of memory"},
        ErrorCase{"negative_radius_drawn_when_read", in_mode([] {
                      // Nothing here reads the pixels, and the error must be raised all the same:
                      // holding a drawing back does not put off the refusal of its arguments.
                      set_drawing(Drawing::when_read);
                      draw_circle(5, 5, -1.0f, 15);
                  }),
                  "Illegal function call"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(DrawCircle, LargestRadiusIsAccepted) {
    run([] {
        set_screen_mode();
        draw_circle(320, 175, 32767.4f, 15);  // rounds to 32767, all of it off the screen
        EXPECT_EQ(extent_of(15).count, 0);
        // Needs no clear, since the circle before left no pixel on the screen. With its centre in
        // the corner, its rightmost point is (350, 0).
        draw_circle(0, 0, 350.0f, 15);
        EXPECT_EQ(pixel(350, 0), 15);
    });
}

// The counterpart of the error cases: foreground 0 and 15, background 0, 63 and 255, and the
// cursor at both corners of the 25 by 80 grid. The final 255 leaves the 63 in the palette.
TEST(SetColors, AcceptsTheWholeRanges) {
    run([] {
        set_screen_mode();
        set_colors(0, 0);
        set_colors(15, 63);
        set_colors(7, 255);
        EXPECT_EQ(screen_state().palette[0], 63);
        set_text_cursor(25, 80);
        set_text_cursor(1, 1);
    });
}

}  // namespace

// ---- The rows a frame changed ----

// The span of rows in which two screens differ.
RowSpan differing_rows(const ScreenState& a, const ScreenState& b) {
    RowSpan rows;
    // The span runs from the first differing row to one past the last, and takes in equal rows
    // between them: differences in rows 3 and 9 give 3 to 10.
    for (int y = 0; y < kScreenHeightPx; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidthPx;
        // The length is a count of bytes, so this compares a whole row only while ColorIndex is
        // one byte wide.
        if (std::memcmp(a.pixels.data() + at, b.pixels.data() + at, kScreenWidthPx) != 0)
            rows = widened(rows, y, y + 1);
    }
    return rows;
}

struct ChangeCase {
    // More than a label: the test looks for "off the screen" and "blank" in it to expect no
    // change, and for "clear" at its start to expect an empty screen. Choose the name of a new
    // case with that in mind.
    const char* name;
    std::function<void()> before;  // drawn before the first frame
    std::function<void()> call;    // drawn between the two frames
};

// The columns of a row in which two screens differ, or an empty span.
ColumnSpan differing_columns(const ScreenState& a, const ScreenState& b, int y) {
    // Half-open like the rows: a single pixel at x 639 gives 639 to 640.
    ColumnSpan columns;
    for (int x = 0; x < kScreenWidthPx; ++x) {
        const size_t at = static_cast<size_t>(y) * kScreenWidthPx + static_cast<size_t>(x);
        if (a.pixels[at] != b.pixels[at]) columns = widened(columns, x, x + 1);
    }
    return columns;
}

bool contains(ColumnSpan outer, ColumnSpan inner) {
    // An empty span lies within any other, whatever its end values are, so it is settled before
    // they are compared.
    return inner.empty() ||
           (outer.first_column <= inner.first_column && inner.end_column <= outer.end_column);
}

// Each call reports exactly the rows in which it changed a pixel, and in each of them columns
// that take in every pixel it changed and lie within the columns it changed anywhere; a clear
// reports only what was drawn in and leaves every pixel 0.
TEST(RowChanges, EachCallReportsTheRowsAndColumnsItChanged) {
    const auto none = [] {};
    const ChangeCase cases[] = {
        {"line", none, [] { draw_line(10, 20, 300, 40, 5); }},
        {"line clipped", none, [] { draw_line(-100, 300, 700, 400, 5); }},
        {"line down the right edge", none, [] { draw_line(639, 0, 639, 349, 5); }},
        {"line down the left edge", none, [] { draw_line(0, 349, 0, 0, 5); }},
        {"line into the bottom right corner", none, [] { draw_line(600, 300, 900, 500, 5); }},
        {"box clamped", none, [] { fill_box(-5, 340, 700, 400, 3); }},
        {"box on the left edge", none, [] { fill_box(-10, 0, 0, 349, 7); }},
        {"box on the right edge", none, [] { fill_box(639, 10, 650, 20, 7); }},
        {"circle", none, [] { draw_circle(320, 175, 100.0f, 4); }},
        {"circle off the screen", none, [] { draw_circle(320, -200, 10.0f, 4); }},
        {"circle cut by the top", none, [] { draw_circle(100, 5, 40.0f, 4); }},
        {"circle cut by the right edge", none, [] { draw_circle(630, 175, 40.0f, 4); }},
        {"circle cut by the left and bottom edges", none, [] { draw_circle(5, 340, 40.0f, 4); }},
        {"paint inside an outline", [] { draw_circle(320, 175, 50.0f, 6); },
         [] { paint(320, 175, 6); }},
        {"paint inside an outline cut by the right edge", [] { draw_circle(630, 175, 50.0f, 6); },
         [] { paint(635, 175, 6); }},
        {"paint of the whole screen", none, [] { paint(0, 0, 3); }},
        {"text on a coloured row",
         [] {
             // Colour 9 under the cells makes the text change all their pixels, since it writes
             // only 15 and 0. The two characters at column 5 therefore change x 32 to 47.
             fill_box(0, 2 * 14, 639, 3 * 14 - 1, 9);
             set_text_cursor(3, 5);
         },
         [] { print_line("Hi"); }},
        {"text in the last column",
         [] {
             fill_box(600, 4 * 14, 639, 5 * 14 - 1, 9);
             set_text_cursor(5, 80);
         },
         [] { print_line("X"); }},
        {"clear after a line", [] { draw_line(10, 20, 300, 40, 5); }, [] { clear_screen(); }},
        {"clear after a circle cut by the right edge", [] { draw_circle(630, 175, 40.0f, 4); },
         [] { clear_screen(); }},
        {"clear after two boxes on the edges",
         [] {
             // In rows 100 to 110 both edges hold ink, in the other rows only the left one. The
             // clear must report columns that reach both boxes where both are present.
             fill_box(0, 0, 3, 349, 2);
             fill_box(636, 100, 639, 110, 2);
         },
         [] { clear_screen(); }},
        {"clear of a blank screen", none, [] { clear_screen(); }},
        {"scroll of the text window",
         [] {
             fill_box(0, 23 * 14, 639, 24 * 14 - 1, 9);
             set_text_cursor(24, 1);
         },
         [] { print_line(""); }},
        {"scroll of narrow ink",
         [] {
             // The two boxes share no column. After the scroll, y 308 to 321 lose x 300 to 320 and
             // gain 100 to 200, so the columns reported there must take in both the ink that left
             // and the ink that arrived.
             fill_box(300, 22 * 14, 320, 23 * 14 - 1, 4);
             fill_box(100, 23 * 14, 200, 24 * 14 - 1, 9);
             set_text_cursor(24, 1);
         },
         [] { print_line(""); }},
    };
    for (const ChangeCase& c : cases) {
        run([&c] {
            set_screen_mode();
            clear_screen();
            c.before();
            FrameChanges changes;
            // The first frame followed counts as new in every row. Its answer is dropped here, so
            // that the next call reports only what c.call changed.
            changes.follow(current_frame());
            const ScreenState before = screen_state();
            c.call();
            const RowSpan reported = changes.follow(current_frame());
            const RowSpan differing = differing_rows(before, screen_state());
            const std::string_view name = c.name;
            const bool unchanged = name.find("off the screen") != std::string_view::npos ||
                                   name.find("blank") != std::string_view::npos;
            // Guards the table itself: a case that by mistake changed nothing would otherwise meet
            // the comparisons below with empty spans.
            EXPECT_EQ(differing.empty(), unchanged) << name;
            EXPECT_EQ(reported.first_row, differing.first_row) << name;
            EXPECT_EQ(reported.end_row, differing.end_row) << name;
            // All columns changed in any row, the outer limit for what a single row may report.
            // For the line from (10, 20) to (300, 40) it is 10 to 301, so reporting the full width
            // of the screen would fail.
            ColumnSpan all_differing;
            for (int y = 0; y < kScreenHeightPx; ++y)
                all_differing =
                    widened(all_differing, differing_columns(before, screen_state(), y));
            for (int y = 0; y < kScreenHeightPx; ++y) {
                // The end row is one past the last, so it already belongs to the rows that must be
                // reported as unchanged.
                if (y < differing.first_row || y >= differing.end_row) {
                    EXPECT_FALSE(changes.row_changed(y)) << name << ", row " << y;
                    continue;
                }
                if (!changes.row_changed(y)) continue;
                const ColumnSpan columns = changes.changed_columns(y);
                const ColumnSpan changed = differing_columns(before, screen_state(), y);
                EXPECT_TRUE(contains(columns, changed))
                    << name << ", row " << y << ": columns " << columns.first_column << ".."
                    << columns.end_column << " for changes in " << changed.first_column << ".."
                    << changed.end_column;
                EXPECT_TRUE(contains(all_differing, columns)) << name << ", row " << y;
            }
            if (name.starts_with("clear")) {
                const auto& pixels = screen_state().pixels;
                // Compares with 0 directly: the spans alone show that the right places changed,
                // not that they ended up empty.
                EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](ColorIndex p) {
                    return p == 0;
                })) << name;
            }
        });
    }
}

// A frame after a change of colours, and the first frame, are new in every row; the same frame
// again changes none, and a picture that is not the screen's makes the next frame new.
TEST(RowChanges, NewColoursAndOtherPicturesChangeEveryRow) {
    run([] {
        set_screen_mode();
        FrameChanges changes;
        EXPECT_EQ(changes.follow(current_frame()), kAllRows);
        EXPECT_TRUE(changes.follow(current_frame()).empty());
        set_colors(7, 9);
        // No pixel index has changed, but the same index may now show another colour, so no row
        // can be kept.
        EXPECT_EQ(changes.follow(current_frame()), kAllRows);
        // Kept in a variable until the body ends, because the frame built from it holds only a
        // pointer to the pixels.
        const std::vector<ColorIndex> other(kScreenWidthPx * kScreenHeightPx, 3);
        EXPECT_EQ(changes.follow(Frame{other.data(), current_frame().rgb}), kAllRows);
        // The screen itself has not changed since it was last followed, but the picture followed
        // in between was another, so the comparison has to start again.
        EXPECT_EQ(changes.follow(current_frame()), kAllRows);
        draw_line(0, 7, 5, 7, 2);
        // One drawn row, given as 7 up to but not including 8.
        EXPECT_EQ(changes.follow(current_frame()), (RowSpan{7, 8}));
        Frame earlier = current_frame();
        --earlier.change;  // a picture numbered before the one followed
        // The pixels and colours are those just followed; only the number differs, and running
        // backwards is enough to make the whole frame new.
        EXPECT_EQ(changes.follow(earlier), kAllRows);
        // Drops what was followed, so the next frame counts as a first one.
        changes.forget();
        EXPECT_EQ(changes.follow(current_frame()), kAllRows);
    });
}
