// The rasterisers on small canvases, every pixel compared with a picture written as rows of
// characters ('.' for 0, a hex digit for any other colour index).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/font.h"
#include "runtime/raster.h"

namespace {

// Owns a grid of colour indices that the rasterisers draw into. A test hands out canvas(), lets a
// raster function write through it, then compares text() with the text of an expected picture.
// Width and height are set at construction, and both the drawing and the printing rely on them
// matching the buffer.
class Picture {
  public:
    // Every pixel starts as 0, so anything a rasteriser leaves untouched prints as '.'. Neither
    // size may be negative, because their product becomes the length of the vector.
    Picture(int width_px, int height_px)
        : width_px_(width_px),
          height_px_(height_px),
          pixels_(static_cast<size_t>(width_px * height_px), 0) {}

    // The first row sets the width and the number of rows sets the height, so at least one row is
    // needed: front() has no meaning on an empty vector.
    static Picture from_rows(const std::vector<std::string>& rows) {
        Picture picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
        for (int y = 0; y < picture.height_px_; ++y) {
            EXPECT_EQ(rows[y].size(), rows.front().size()) << "row " << y;
            for (int x = 0; x < picture.width_px_; ++x) {
                // Digits sort below letters in ASCII, so one comparison with '9' separates them:
                // '7' gives 55 - 48 = 7 and 'e' gives 101 - 97 + 10 = 14. Letters have to be lower
                // case, since 'a' is the base of the subtraction.
                const char c = rows[y][x];
                picture.at(x, y) =
                    static_cast<ColorIndex>(c == '.' ? 0 : (c <= '9' ? c - '0' : c - 'a' + 10));
            }
        }
        return picture;
    }

    // The canvas points into pixels_ and owns nothing, so it must not outlive this picture. What a
    // raster function writes through it is visible to at() and text() at once.
    Canvas canvas() { return Canvas{pixels_.data(), width_px_, height_px_}; }
    // There is no range check here, so callers keep x and y on the picture. On a width of 12, (-1,
    // 1) would give index 11 and quietly hit the last pixel of row 0.
    ColorIndex& at(int x, int y) { return pixels_[static_cast<size_t>(y * width_px_ + x)]; }
    int width_px() const { return width_px_; }
    int height_px() const { return height_px_; }

    // One line per row, so that a failed comparison shows the two pictures as a diff.
    std::string text() const {
        // The two adjacent literals join into one 16-character table indexed by colour, so 0
        // prints '.' and 14 prints 'e'. The colours have to stay in 0 to 15 for the lookup to name
        // a digit.
        std::string out;
        for (int y = 0; y < height_px_; ++y) {
            for (int x = 0; x < width_px_; ++x)
                out +=
                    "."
                    "123456789abcdef"[pixels_[static_cast<size_t>(y * width_px_ + x)]];
            out += '\n';
        }
        return out;
    }

    bool operator==(const Picture&) const = default;

  private:
    int width_px_ = 0;
    int height_px_ = 0;
    // Row by row, pixel (x, y) at y * width_px_ + x. The vector is not resized after construction,
    // which keeps the pointer given out by canvas() valid while the picture lives. Copying a
    // picture copies the pixels, so a copy can be painted without changing its source.
    std::vector<ColorIndex> pixels_;
};

// Expected rows are parsed and printed again instead of being joined directly. That adds the same
// line ends text() writes and runs the width check of from_rows on them.
std::string rows_text(const std::vector<std::string>& rows) {
    return Picture::from_rows(rows).text();
}

std::string blank_rows_text(int width_px, int height_px) {
    return Picture(width_px, height_px).text();
}

// A line or a box between two points, and the picture it leaves on a 12 x 8 canvas (none drawn
// when empty).
struct TwoPointCase {
    // Also becomes the last part of the test's name through the lambda given to the instantiation,
    // so it must be unique within its suite and hold only letters, digits and underscores, as
    // GoogleTest demands.
    const char* name;
    // The points may lie off the canvas and come in either order. For clipped lines the order is
    // part of the case, because it decides which end is moved first.
    int x1, y1, x2, y2;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TwoPointCase& c, std::ostream* os) {
    *os << c.name;
}

// The empty list needs its own branch: from_rows would otherwise take front() of an empty vector.
// The blank picture has to match the 12 x 8 canvas that the line and box tests draw on.
std::string expected_text(const TwoPointCase& c) {
    return c.expected.empty() ? blank_rows_text(12, 8) : rows_text(c.expected);
}

// ---- Lines ----

using LineCase = TwoPointCase;

// Carries only the parameter. The instantiation prefix makes the suite's full name
// Raster/RasterLine, so the plain TEST(RasterLine, ...) cases form a separate suite and do not
// clash with this fixture class.
class RasterLine : public testing::TestWithParam<LineCase> {};

// Lines with an end off the canvas: where the clipping moves each end. Lines wholly on the canvas
// are checked against the quarter-step formula below.
TEST_P(RasterLine, SetsExactlyTheExpectedPixels) {
    const LineCase& c = GetParam();
    Picture picture(12, 8);
    // The ends are passed on exactly as the case gives them. Sorting them here would make
    // first_end_moves_first and its reversed twin the same test.
    raster_line(picture.canvas(), c.x1, c.y1, c.x2, c.y2, 7);
    EXPECT_EQ(picture.text(), expected_text(c));
}

// (0, 0)-(11, 5): y = floor((20 i + 33) / 44).
const std::vector<std::string> kElevenByFive = {
    "7...........",  //
    ".77.........",  //
    "...77.......",  //
    ".....777....",  //
    "........77..",  //
    "..........77",  //
    "............",  //
    "............",  //
};

// The line (0, 1)-(11, 6), the same steps one row lower: at i = 1 the formula gives floor(53 / 44)
// = 1, so column 1 is already on row 2.
const std::vector<std::string> kElevenByFiveOneLower = {
    "............",  //
    "7...........",  //
    ".77.........",  //
    "...77.......",  //
    ".....777....",  //
    "........77..",  //
    "..........77",  //
    "............",  //
};

// R(a / b) in the notes is the quotient rounded to the nearest integer. The last case lies on x +
// y = -3: moving its first end to x = 0 puts it at y = -3, above the canvas like the other end, so
// the line can be dropped only after a move and not from the original ends.
INSTANTIATE_TEST_SUITE_P(
    Raster, RasterLine,
    testing::Values(
        // Clipping. Top edge: (3, -5) moves to (3, 0).
        LineCase{"clipped_at_top",
                 3,
                 -5,
                 3,
                 4,
                 {"...7........", "...7........", "...7........", "...7........", "...7........",
                  "............", "............", "............"}},
        // Left edge at y = 0 + R(1 / 2) = 1: halves round away from zero.
        LineCase{"crossing_rounds_half_up",
                 -1,
                 0,
                 1,
                 1,
                 {"............", "77..........", "............", "............", "............",
                  "............", "............", "............"}},
        // Left edge at y = 2 + R(-1 / 2) = 1.
        LineCase{"crossing_rounds_half_down",
                 -1,
                 2,
                 1,
                 1,
                 {"............", "77..........", "............", "............", "............",
                  "............", "............", "............"}},
        // Outside left and top: the left edge comes first, y = -1 + R(2 / 4) = 0, so the line
        // keeps (0, 0) and (1, 0); the top edge first would leave only (2, 0).
        LineCase{"left_edge_before_top_edge",
                 -2,
                 -1,
                 2,
                 0,
                 {"777.........", "............", "............", "............", "............",
                  "............", "............", "............"}},
        // Left first: y = -1 + R(2 / 1) = 1, the far end itself; one pixel.
        LineCase{"left_edge_move_reaches_far_end",
                 -1,
                 -1,
                 0,
                 1,
                 {"............", "7...........", "............", "............", "............",
                  "............", "............", "............"}},
        // Both ends outside: the first end moves first, (-1, 0) -> (0, 0), then (12, 6) towards
        // it -> (11, 6 + R(-1 / 2)) = (11, 5).
        LineCase{"first_end_moves_first", -1, 0, 12, 6, kElevenByFive},
        // The same two points the other way round: (12, 6) -> (11, 6), then (-1, 0) -> (0, 1).
        LineCase{"first_end_moves_first_reversed", 12, 6, -1, 0, kElevenByFiveOneLower},
        LineCase{"wholly_above", -5, -3, 20, -1, {}}, LineCase{"wholly_right", 12, 0, 30, 7, {}},
        // Codes share no bit, but the line passes beyond the top left corner.
        LineCase{"misses_the_corner", -6, 3, 3, -6, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(RasterLine, EndsFarOffTheCanvasAreClippedExactly) {
    // (-1000, -500)-(1011, 505) crosses the left edge at y = -500 + R(1005000 / 2011) = 0 and
    // the right edge at y = 505 - R(505000 / 1011) = 5.
    Picture picture(12, 8);
    // The second crossing starts from the end that has already moved to (0, 0), which is why its
    // divisor is 1011 and not the full 2011. The clipped ends are then (0, 0) and (11, 5), hence
    // the shared picture.
    raster_line(picture.canvas(), -1000, -500, 1011, 505, 7);
    EXPECT_EQ(picture.text(), rows_text(kElevenByFive));
    // The crossing products of the 16-bit extremes exceed 32 bits: (0, 0), then (11, 11), then
    // (7, 7).
    Picture extreme(12, 8);
    // The second end needs two moves. The right edge leaves it at (11, 11), still below the eight
    // rows, and only the bottom edge brings it onto the canvas.
    raster_line(extreme.canvas(), -32768, -32768, 32767, 32767, 7);
    EXPECT_EQ(extreme.text(),
              rows_text({"7...........", ".7..........", "..7.........", "...7........",
                         "....7.......", ".....7......", "......7.....", ".......7...."}));
}

// The quarter-step rule written as its formula: at step i of the major coordinate the minor
// one has moved floor((4 minor i + 3 major) / (4 major)), from the end with the smaller x.
Picture formula_line(int width_px, int height_px, int x1, int y1, int x2, int y2) {
    // Both ends must lie on the picture, since the pixels are set through at(), which does not
    // check. Clipped lines are therefore left to the table of cases and the far-off test above.
    Picture picture(width_px, height_px);
    // Both coordinates are swapped together, so dx below is never negative. Equal x values are not
    // swapped, so a vertical line runs in the direction given; its pixels are the same either way.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int abs_dy = std::abs(y2 - y1);
    // The fraction is computed on the absolute height and the sign applied afterwards. Integer
    // division truncates towards zero, so a negative numerator would round differently from the
    // floor the formula asks for.
    const int s = y2 >= y1 ? 1 : -1;
    // A single point would reach the last branch with abs_dy = 0 and divide by zero.
    if (dx == 0 && abs_dy == 0) {
        picture.at(x1, y1) = 7;
    } else if (abs_dy < dx) {
        // Adding 3 dx before dividing by 4 dx means the minor coordinate steps as soon as the true
        // line is a quarter of a pixel past a row. For dx = 11 and abs_dy = 5, i = 1 is at 5 / 11,
        // about 0.45, and gives 53 / 44 = 1. At i = dx the quotient is abs_dy plus three quarters,
        // so the line ends exactly on its far point.
        for (int i = 0; i <= dx; ++i)
            picture.at(x1 + i, y1 + s * ((4 * abs_dy * i + 3 * dx) / (4 * dx))) = 7;
    } else {
        // Diagonals come here too, because the test above is strict: with dx = abs_dy the quotient
        // is j plus three quarters, so x moves one pixel per row. A vertical line has dx = 0 and
        // the quotient stays 0.
        for (int j = 0; j <= abs_dy; ++j)
            picture.at(x1 + (4 * dx * j + 3 * abs_dy) / (4 * abs_dy), y1 + s * j) = 7;
    }
    return picture;
}

// Empty when the drawn line is the formula's; else the line and the two pictures.
std::string formula_mismatch(int width_px, int height_px, int x1, int y1, int x2, int y2) {
    // Answers with a string and not a bool so that the caller's ASSERT_EQ against "" shows the
    // line's ends and both pictures when they differ. The drawn picture is fresh for each call, so
    // nothing is left over from the previous line.
    Picture drawn(width_px, height_px);
    raster_line(drawn.canvas(), x1, y1, x2, y2, 7);
    const std::string wanted = formula_line(width_px, height_px, x1, y1, x2, y2).text();
    if (drawn.text() == wanted) return "";
    std::ostringstream out;
    out << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") drew\n"
        << drawn.text() << "instead of\n"
        << wanted;
    return out.str();
}

// Every line between two pixels of a small canvas, both ways round: single points, horizontal,
// vertical and diagonal lines and every octant.
TEST(RasterLine, AgreesWithTheQuarterStepFormulaOnEveryLineOfASmallCanvas) {
    constexpr int kWidthPx = 12;
    constexpr int kHeightPx = 8;
    // a and b number the pixels row by row: a = 29 is column 29 % 12 = 5, row 29 / 12 = 2. All 96
    // x 96 ordered pairs are drawn, a == b being the single points. The assertion ends the test at
    // the first line that differs, which keeps the output to one pair of pictures.
    for (int a = 0; a < kWidthPx * kHeightPx; ++a)
        for (int b = 0; b < kWidthPx * kHeightPx; ++b)
            ASSERT_EQ(formula_mismatch(kWidthPx, kHeightPx, a % kWidthPx, a / kWidthPx,
                                       b % kWidthPx, b / kWidthPx),
                      "");
}

TEST(RasterLine, AgreesWithTheQuarterStepFormulaOnRandomLines) {
    // The seed is fixed and the C++ standard defines the output of mt19937 exactly, so a failing
    // trial comes back on every run. Plain remainders are used below because the library
    // distributions may differ between implementations.
    std::mt19937 random(20261222);
    constexpr int kWidthPx = 64;
    constexpr int kHeightPx = 48;
    for (int trial = 0; trial < 3000; ++trial) {
        // One draw per statement fixes which random number becomes which coordinate. As arguments
        // of a single call they could be evaluated in any order.
        const int x1 = static_cast<int>(random() % kWidthPx);
        const int y1 = static_cast<int>(random() % kHeightPx);
        const int x2 = static_cast<int>(random() % kWidthPx);
        // The remainders keep both ends on the 64 x 48 canvas, as formula_line requires.
        const int y2 = static_cast<int>(random() % kHeightPx);
        ASSERT_EQ(formula_mismatch(kWidthPx, kHeightPx, x1, y1, x2, y2), "");
    }
}

// ---- Boxes ----

using BoxCase = TwoPointCase;

// Same arrangement as for lines: the fixture only supplies the parameter, and the case type is
// shared.
class RasterBox : public testing::TestWithParam<BoxCase> {};

TEST_P(RasterBox, FillsExactlyTheExpectedPixels) {
    const BoxCase& c = GetParam();
    Picture picture(12, 8);
    raster_box(picture.canvas(), c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(picture.text(), expected_text(c));
}

// Both corners belong to the box: columns 2 to 9 are eight pixels and rows 1 to 6 are six. The
// same picture is expected whichever corner is passed first.
const std::vector<std::string> kBoxTwoOneToNineSix = {
    "............",  //
    "..99999999..",  //
    "..99999999..",  //
    "..99999999..",  //
    "..99999999..",  //
    "..99999999..",  //
    "..99999999..",  //
    "............",  //
};

// A box that reaches over an edge is cut to it: -10 becomes column 0 and 8 becomes row 7, leaving
// columns 0 to 10 of rows 5 to 7. The boxes wholly outside guard against clamping alone, which
// would squash parked_obstacle into pixel (0, 0) and wholly_left into a strip down column 0.
INSTANTIATE_TEST_SUITE_P(
    Raster, RasterBox,
    testing::Values(BoxCase{"corners_top_left_first", 2, 1, 9, 6, kBoxTwoOneToNineSix},
                    BoxCase{"corners_bottom_right_first", 9, 6, 2, 1, kBoxTwoOneToNineSix},
                    BoxCase{"corners_bottom_left_first", 2, 6, 9, 1, kBoxTwoOneToNineSix},
                    BoxCase{"single_pixel",
                            4,
                            3,
                            4,
                            3,
                            {"............", "............", "............", "....9.......",
                             "............", "............", "............", "............"}},
                    BoxCase{"clamped_left_and_bottom",
                            -10,
                            5,
                            10,
                            8,
                            {"............", "............", "............", "............",
                             "............", "99999999999.", "99999999999.", "99999999999."}},
                    BoxCase{"one_past_each_edge_fills_all",
                            0,
                            0,
                            12,
                            8,
                            {"999999999999", "999999999999", "999999999999", "999999999999",
                             "999999999999", "999999999999", "999999999999", "999999999999"}},
                    BoxCase{"touching_the_corner_from_outside",
                            -5,
                            -5,
                            0,
                            0,
                            {"9...........", "............", "............", "............",
                             "............", "............", "............", "............"}},
                    BoxCase{"wholly_left", -35, -7, -1, 7, {}},
                    BoxCase{"wholly_right", 12, 0, 20, 3, {}},
                    BoxCase{"wholly_above", 0, -9, 11, -1, {}},
                    BoxCase{"wholly_below", 0, 8, 11, 30, {}},
                    BoxCase{"parked_obstacle", -135, -107, -65, -93, {}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// ---- Ellipses ----

TEST(AspectScale, MatchesTheModeAspect) {
    // The last pair puts the ratio near 0.7305. With it 20 scales to about 14.6 and must give 15,
    // while 25 scales to about 18.3 and must give 18, so the result is rounded to the nearest
    // integer and not truncated.
    const struct {
        int v;
        int scaled;
    } cases[] = {{0, 0},   {1, 1},   {2, 1},   {3, 2},     {4, 3},     {20, 15},
                 {25, 18}, {30, 22}, {40, 29}, {200, 146}, {202, 148}, {32767, 23935}};
    for (const auto& c : cases)
        EXPECT_EQ(aspect_scale(c.v), c.scaled) << "v = " << c.v;
}

struct EllipseCase {
    const char* name;
    // r is the horizontal radius. The vertical one is smaller, following aspect_scale: r = 7
    // reaches 7 columns to each side but only 5 rows up and down.
    int cx, cy, r;
    // Also sets the size of the canvas, so it must be written out even for a blank result. An
    // empty list does not stand for a blank picture here as it does in TwoPointCase.
    std::vector<std::string> expected;
};

void PrintTo(const EllipseCase& c, std::ostream* os) {
    *os << c.name;
}

class RasterEllipse : public testing::TestWithParam<EllipseCase> {};

TEST_P(RasterEllipse, PlotsExactlyTheExpectedPixels) {
    const EllipseCase& c = GetParam();
    const int width_px = static_cast<int>(c.expected.front().size());
    const int height_px = static_cast<int>(c.expected.size());
    Picture picture(width_px, height_px);
    raster_ellipse(picture.canvas(), c.cx, c.cy, c.r, 14);
    EXPECT_EQ(picture.text(), rows_text(c.expected));
}

// Centre (5, 3): columns 1 to 9 and, as 4 scales to 3, rows 0 to 6. The outline is closed for a
// 4-connected fill, so the paint cases reuse it as a border.
const std::vector<std::string> kRadiusFour = {
    "....eee.....",  //
    "..ee...ee...",  //
    ".ee.....ee..",  //
    ".e.......e..",  //
    ".ee.....ee..",  //
    "..ee...ee...",  //
    "....eee.....",  //
    "............",  //
};

// The clipped cases are kRadiusFour moved about. With the centre at x = -2 every pixel shifts 7
// columns left, so the pair at columns 7 and 8 of its second row lands on 0 and 1. With the centre
// at y = 10 the top of the outline is on row 10 - 3 = 7, the last one of the canvas.
INSTANTIATE_TEST_SUITE_P(
    Raster, RasterEllipse,
    testing::Values(EllipseCase{"radius_0_is_one_pixel",
                                5,
                                3,
                                0,
                                {"............", "............", "............", ".....e......",
                                 "............", "............", "............", "............"}},
                    EllipseCase{"radius_2",
                                5,
                                3,
                                2,
                                {"............", "............", "...eeeee....", "...e...e....",
                                 "...eeeee....", "............", "............", "............"}},
                    EllipseCase{"radius_4", 5, 3, 4, kRadiusFour},
                    EllipseCase{"radius_7",
                                9,
                                5,
                                7,
                                {".......eeeee........",  //
                                 "....eee.....eee.....",  //
                                 "...e...........e....",  //
                                 "...e...........e....",  //
                                 "..e.............e...",  //
                                 "..e.............e...",  //
                                 "..e.............e...",  //
                                 "...e...........e....",  //
                                 "...e...........e....",  //
                                 "....eee.....eee.....",  //
                                 ".......eeeee........",  //
                                 "...................."}},
                    EllipseCase{"centre_left_of_the_canvas",
                                -2,
                                3,
                                4,
                                {"............", "ee..........", ".ee.........", "..e.........",
                                 ".ee.........", "ee..........", "............", "............"}},
                    EllipseCase{"centre_below_the_canvas",
                                5,
                                10,
                                4,
                                {"............", "............", "............", "............",
                                 "............", "............", "............", "....eee....."}},
                    EllipseCase{"wholly_off_the_canvas",
                                40,
                                3,
                                4,
                                {"............", "............", "............", "............",
                                 "............", "............", "............", "............"}}),
    [](const testing::TestParamInfo<EllipseCase>& info) { return std::string(info.param.name); });

// An outline wholly on a canvas is drawn without a test per pixel; seen through a smaller
// canvas that cuts it, the clipped drawing must show the very same pixels.
TEST(RasterEllipse, ClippedOutlinesMatchTheWholeOnes) {
    std::mt19937 random(20261222);
    // Gives 0 to count - 1, so count must be positive. The generator is captured by reference; a
    // copy inside the lambda would not advance the one declared above.
    const auto pick = [&random](int count) { return static_cast<int>(random() % count); };
    for (int trial = 0; trial < 500; ++trial) {
        // r is at most 59, which scales to 43 rows. With cx in 60 to 140 and cy in 45 to 105 the
        // outline stays within columns 1 to 199 and rows 2 to 148, so the large picture is never
        // clipped and can serve as the reference.
        const int r = pick(60);
        const int cx = 60 + pick(81);  // the whole outline fits in 201 x 151
        const int cy = 45 + pick(61);
        Picture whole(201, 151);
        raster_ellipse(whole.canvas(), cx, cy, r, 7);

        // The window's corner is at most (179, 129), and its size is drawn from what remains to
        // the right and below. So left_x + x never passes 200 and top_y + y never passes 150, and
        // the reads from whole below stay in range.
        const int left_x = pick(180);
        const int top_y = pick(130);
        Picture part(1 + pick(201 - left_x), 1 + pick(151 - top_y));
        // Subtracting the window's corner from the centre makes pixel (x, y) of the part the same
        // spot as (left_x + x, top_y + y) of the whole. The centre may end up off the smaller
        // canvas on any side.
        raster_ellipse(part.canvas(), cx - left_x, cy - top_y, r, 7);
        for (int y = 0; y < part.height_px(); ++y)
            for (int x = 0; x < part.width_px(); ++x)
                ASSERT_EQ(part.at(x, y), whole.at(left_x + x, top_y + y))
                    << "r " << r << " at (" << cx << ", " << cy << "), pixel (" << left_x + x
                    << ", " << top_y + y << ")";
    }
}

TEST(RasterEllipse, RadiusTwentyReachesItsExtents) {
    Picture picture(60, 40);
    raster_ellipse(picture.canvas(), 30, 20, 20, 15);
    // The starting values lie outside the 60 x 40 picture on the wrong side, so a drawing that
    // sets no pixel leaves 99 and -1 behind and fails the checks below.
    int min_x = 99, max_x = -1, min_y = 99, max_y = -1;
    for (int y = 0; y < picture.height_px(); ++y)
        for (int x = 0; x < picture.width_px(); ++x)
            if (picture.at(x, y) != 0) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
    // 30 - 20 and 30 + 20 across. Down the picture the radius scales to 15, which gives rows 5 and
    // 35.
    EXPECT_EQ(min_x, 10);
    EXPECT_EQ(max_x, 50);
    EXPECT_EQ(min_y, 5);
    EXPECT_EQ(max_y, 35);
    EXPECT_EQ(picture.at(30, 35), 15);  // fills start here
    EXPECT_EQ(picture.at(30, 5), 15);
    EXPECT_EQ(picture.at(10, 20), 15);
    EXPECT_EQ(picture.at(50, 20), 15);
}

// ---- Boundary fill ----

std::vector<FillRun> roomy_queue() {
    // The length of the vector is the capacity of the queue, so the runs have to exist and not
    // merely be reserved. 4096 is more than three for each pixel of a 40 x 30 canvas, far from the
    // limit that ReportsAFullQueue provokes.
    return std::vector<FillRun>(4096);
}

struct PaintCase {
    const char* name;
    std::vector<std::string> before;
    int x, y;
    // Paint and border in one: the fill stops only at pixels that already have this colour and
    // covers all others, whatever they hold.
    ColorIndex color;
    // Left empty when the fill must change nothing; the test then compares with before.
    std::vector<std::string> after;
};

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << c.name;
}

class RasterPaint : public testing::TestWithParam<PaintCase> {};

TEST_P(RasterPaint, FillsExactlyTheReachablePixels) {
    const PaintCase& c = GetParam();
    Picture picture = Picture::from_rows(c.before);
    std::vector<FillRun> queue = roomy_queue();
    // done is expected in every case, including a start off the canvas or on the paint colour.
    // Having nothing to paint is not a failure; only running out of queue is reported differently.
    EXPECT_EQ(raster_paint(picture.canvas(), c.x, c.y, c.color, queue), FillResult::done);
    EXPECT_EQ(picture.text(), rows_text(c.after.empty() ? c.before : c.after));
}

// The border pixels are (7 - y, y), each touching the next only at a corner. A fill that stepped
// diagonally would leak through to the other side.
const std::vector<std::string> kDiagonalBorder = {
    ".......a....",  //
    "......a.....",  //
    ".....a......",  //
    "....a.......",  //
    "...a........",  //
    "..a.........",  //
    ".a..........",  //
    "a...........",  //
};

// Used with paint colour 0, so 0 is the border and the 7 and the 3 belong to the shape as much as
// the f pixels do. Pixel (5, 4) touches the shape only at the corner of (4, 3), which must not
// carry the fill across.
const std::vector<std::string> kWhiteShapes = {
    "............",  //
    ".fff....f...",  //
    ".f7ff..f....",  //
    ".ff3f.......",  //
    "..f..f......",  //
    ".....fff....",  //
    ".....f.f....",  //
    "............",  //
};

// The 3 and the 7 inside must be painted over. The e at (5, 4) is a border that the fill has to go
// round, and the 3 on the bottom row lies outside the outline and must survive.
const std::vector<std::string> kOutlineWithInnerPixels = {
    "....eee.....",  //
    "..ee...ee...",  //
    ".ee..3..ee..",  //
    ".e...7...e..",  //
    ".ee..e..ee..",  //
    "..ee...ee...",  //
    "....eee.....",  //
    "..3.........",  //
};

// The off-canvas starts sit one step past each edge, where an inclusive comparison would slip. For
// start_on_the_paint_colour, (4, 3) is itself a pixel of the diagonal, so neither side of it may
// be painted.
INSTANTIATE_TEST_SUITE_P(
    Raster, RasterPaint,
    testing::Values(
        PaintCase{"inside_an_ellipse_outline",
                  kRadiusFour,
                  5,
                  3,
                  14,
                  {"....eee.....",  //
                   "..eeeeeee...",  //
                   ".eeeeeeeee..",  //
                   ".eeeeeeeee..",  //
                   ".eeeeeeeee..",  //
                   "..eeeeeee...",  //
                   "....eee.....",  //
                   "............"}},
        // Other colours inside are painted over; pixels of the paint colour stay borders.
        PaintCase{"over_other_colours_inside",
                  kOutlineWithInnerPixels,
                  3,
                  3,
                  14,
                  {"....eee.....",  //
                   "..eeeeeee...",  //
                   ".eeeeeeeee..",  //
                   ".eeeeeeeee..",  //
                   ".eeeeeeeee..",  //
                   "..eeeeeee...",  //
                   "....eee.....",  //
                   "..3........."}},
        PaintCase{"outside_an_ellipse_outline",
                  kRadiusFour,
                  11,
                  7,
                  14,
                  {"eeeeeeeeeeee",  //
                   "eeee...eeeee",  //
                   "eee.....eeee",  //
                   "ee.......eee",  //
                   "eee.....eeee",  //
                   "eeee...eeeee",  //
                   "eeeeeeeeeeee",  //
                   "eeeeeeeeeeee"}},
        // Diagonal steps of the border do not let the fill through.
        PaintCase{"diagonal_border_holds",
                  kDiagonalBorder,
                  0,
                  0,
                  10,
                  {"aaaaaaaa....",  //
                   "aaaaaaa.....",  //
                   "aaaaaa......",  //
                   "aaaaa.......",  //
                   "aaaa........",  //
                   "aaa.........",  //
                   "aa..........",  //
                   "a..........."}},
        PaintCase{"other_side_of_the_diagonal",
                  kDiagonalBorder,
                  11,
                  7,
                  10,
                  {".......aaaaa",  //
                   "......aaaaaa",  //
                   ".....aaaaaaa",  //
                   "....aaaaaaaa",  //
                   "...aaaaaaaaa",  //
                   "..aaaaaaaaaa",  //
                   ".aaaaaaaaaaa",  //
                   "aaaaaaaaaaaa"}},
        // Colour 0 from a white pixel: the 4-connected non-0 shape goes, the shapes joined to it
        // only at a corner stay.
        PaintCase{"colour_0_over_a_white_shape",
                  kWhiteShapes,
                  1,
                  1,
                  0,
                  {"............",  //
                   "........f...",  //
                   ".......f....",  //
                   "............",  //
                   ".....f......",  //
                   ".....fff....",  //
                   ".....f.f....",  //
                   "............"}},
        PaintCase{"start_on_the_paint_colour", kDiagonalBorder, 4, 3, 10, {}},
        PaintCase{"start_left_of_the_canvas", kDiagonalBorder, -1, 3, 10, {}},
        PaintCase{"start_right_of_the_canvas", kDiagonalBorder, 12, 0, 10, {}},
        PaintCase{"start_above_the_canvas", kDiagonalBorder, 3, -1, 10, {}},
        PaintCase{"start_below_the_canvas", kDiagonalBorder, 0, 8, 10, {}},
        PaintCase{"whole_canvas",
                  {"............", ".3....7.....", "............", "......2.....", "............",
                   "........1...", "............", "...........4"},
                  6,
                  4,
                  5,
                  {"555555555555", "555555555555", "555555555555", "555555555555", "555555555555",
                   "555555555555", "555555555555", "555555555555"}}),
    [](const testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

// Plain 4-connected flood fill, the definition the scan-line fill must agree with.
void reference_fill(Picture& picture, int x, int y, ColorIndex color) {
    if (x < 0 || y < 0 || x >= picture.width_px() || y >= picture.height_px()) return;
    // A start on the border has to paint nothing. Without this return the loop would spread from
    // the border pixel into the regions on both sides of it.
    if (picture.at(x, y) == color) return;
    std::deque<std::pair<int, int>> pending{{x, y}};
    // A pixel takes the colour when it is queued, not when it is taken out. The colour thus
    // doubles as the visited mark, each pixel enters the queue at most once, and the loop must
    // end.
    picture.at(x, y) = color;
    while (!pending.empty()) {
        // The pair is copied, not bound by reference, because pop_front destroys the element on
        // the next line.
        const auto [px, py] = pending.front();
        pending.pop_front();
        // Only the four side neighbours. Adding the diagonals would let this reference through the
        // corner-joined borders that raster_paint must respect.
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            const int nx = px + step[0];
            const int ny = py + step[1];
            if (nx < 0 || ny < 0 || nx >= picture.width_px() || ny >= picture.height_px()) continue;
            if (picture.at(nx, ny) == color) continue;
            picture.at(nx, ny) = color;
            pending.emplace_back(nx, ny);
        }
    }
}

TEST(RasterPaint, AgreesWithAPlainFloodFillOnScatteredCanvases) {
    std::mt19937 random(20240521);
    const auto pick = [&random](int count) { return static_cast<int>(random() % count); };
    for (int trial = 0; trial < 200; ++trial) {
        const int width_px = 40;
        const int height_px = 30;
        Picture start(width_px, height_px);
        // A share of border pixels from 10% to 55% gives anything from one open region to many
        // small pockets; an outline and a line add long thin borders.
        const int border_percent = 10 + pick(46);
        // Pixels that are not border get 0, 1 or 2, none of them the paint colour 9, so the fill
        // also has to cross changes of colour that are not borders.
        for (int y = 0; y < height_px; ++y)
            for (int x = 0; x < width_px; ++x)
                start.at(x, y) = pick(100) < border_percent ? 9 : ColorIndex(pick(3));
        const int cx = pick(width_px);
        const int cy = pick(height_px);
        raster_ellipse(start.canvas(), cx, cy, pick(25), 9);
        const int x1 = pick(width_px);
        const int y1 = pick(height_px);
        const int x2 = pick(width_px);
        const int y2 = pick(height_px);
        raster_line(start.canvas(), x1, y1, x2, y2, 9);
        // The start may fall on a border pixel; both fills must then leave the canvas as it is.
        const int x = pick(width_px);
        const int y = pick(height_px);

        // Each fill works on its own copy, since start is still needed for the second copy and for
        // the failure message.
        Picture scan_line = start;
        std::vector<FillRun> queue = roomy_queue();
        ASSERT_EQ(raster_paint(scan_line.canvas(), x, y, 9, queue), FillResult::done);
        Picture flood = start;
        reference_fill(flood, x, y, 9);
        ASSERT_EQ(scan_line.text(), flood.text())
            << "trial " << trial << ", start (" << x << ", " << y << ") on\n"
            << start.text();
    }
}

// Border at every pixel with both coordinates odd: rows alternate between one long stretch and
// many one-pixel stretches, so a single run has many children waiting at once.
Picture lattice(int width_px, int height_px) {
    // On 12 x 8, the odd rows have border pixels in columns 1, 3 and so on to 11, leaving six
    // single-pixel gaps in each, while the even rows are open from end to end. All the gaps
    // connect through the even rows, so one fill reaches every free pixel.
    Picture picture(width_px, height_px);
    for (int y = 1; y < height_px; y += 2)
        for (int x = 1; x < width_px; x += 2)
            picture.at(x, y) = 9;
    return picture;
}

TEST(RasterPaint, ReportsAFullQueue) {
    Picture picture = lattice(12, 8);
    // The start (0, 4) is on an open row whose neighbours, rows 3 and 5, offer six separate gaps
    // each. That is more than three places can hold.
    std::vector<FillRun> tiny(3);
    EXPECT_EQ(raster_paint(picture.canvas(), 0, 4, 9, tiny), FillResult::out_of_queue);

    // A fresh lattice, so the second result does not depend on what the fill that gave up left
    // behind.
    Picture roomy = lattice(12, 8);
    std::vector<FillRun> queue = roomy_queue();
    EXPECT_EQ(raster_paint(roomy.canvas(), 0, 4, 9, queue), FillResult::done);
    EXPECT_EQ(roomy.text(),
              rows_text({"999999999999", "999999999999", "999999999999", "999999999999",
                         "999999999999", "999999999999", "999999999999", "999999999999"}));
}

TEST(RasterPaint, RegionsWithOneStretchPerRowNeedOnlyAFewQueuedRuns) {
    // The screen's queue capacity rests on this: whole canvases, boxes and ellipse insides
    // never have more than four runs waiting.
    std::vector<FillRun> four(4);
    // The same four-run vector serves this fill and all the ellipses below, so raster_paint must
    // not depend on runs left in it by an earlier call.
    Picture whole(40, 30);
    EXPECT_EQ(raster_paint(whole.canvas(), 17, 11, 5, four), FillResult::done);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(whole.at(x, y), 5) << x << ", " << y;

    // From r = 22 on, the outline scales to 16 rows or more and passes the canvas on all four
    // sides, so the edges of the canvas bound the fill in place of the missing parts. Smaller
    // radii are bounded by the whole outline.
    for (int r = 1; r < 40; r += 3) {
        Picture ellipse(40, 30);
        raster_ellipse(ellipse.canvas(), 20, 14, r, 14);
        // Copied after the outline is drawn and before the paint, so both fills start from the
        // same picture.
        Picture expected = ellipse;
        reference_fill(expected, 20, 14, 14);
        EXPECT_EQ(raster_paint(ellipse.canvas(), 20, 14, 14, four), FillResult::done)
            << "radius " << r;
        EXPECT_EQ(ellipse.text(), expected.text()) << "radius " << r;
    }
}

// ---- Glyphs ----

TEST(RasterGlyph, DrawsTheCellInForegroundAndZero) {
    // Character 221 is the left half block: the leftmost four pixels of every row are set.
    Picture picture(12, 16);
    // The ground colour 3 is neither the glyph's 7 nor 0. It shows that the unlit half of the cell
    // is written as 0 and not left alone, and that nothing outside columns 2 to 9 and rows 1 to 14
    // changes.
    raster_box(picture.canvas(), 0, 0, 11, 15, 3);
    raster_glyph(picture.canvas(), 2, 1, 221, 7);
    EXPECT_EQ(picture.text(), rows_text({
                                  "333333333333",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "337777....33",  //
                                  "333333333333",  //
                              }));
}

TEST(RasterGlyph, FollowsTheFontRowByRow) {
    // The upper half block (223) lights the top seven rows; the blank clears the cell.
    Picture picture(8, 14);
    raster_box(picture.canvas(), 0, 0, 7, 13, 3);
    raster_glyph(picture.canvas(), 0, 0, 223, 15);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(picture.at(x, y), y < 7 ? 15 : 0) << x << ", " << y;
    // Drawn over the half block without clearing first, so the lit upper rows must be overwritten
    // with 0. A glyph that wrote only its lit pixels would leave them standing.
    raster_glyph(picture.canvas(), 0, 0, ' ', 15);
    EXPECT_EQ(picture.text(), blank_rows_text(8, 14));
}

TEST(RasterGlyph, ClipsAtTheCanvasEdge) {
    Picture picture(6, 4);
    // The cell spans rows -11 to 2 and columns 2 to 9, so it is cut at the top and at the right at
    // once. Row 3 lies below the cell and keeps its 0.
    raster_glyph(picture.canvas(), 2, -11, 219, 4);  // full block: only its last 3 rows show
    EXPECT_EQ(picture.text(), rows_text({"..4444", "..4444", "..4444", "......"}));
}

TEST(Font, HoldsTheCodePageCharacters) {
    // A glyph is blank when all its row bytes are 0, each byte holding one row of pixels. The
    // index must not be negative, which is why the loop below converts its char to uint8_t first.
    const auto blank = [](int c) {
        for (const uint8_t row : kGlyphRows[c])
            if (row != 0) return false;
        return true;
    };
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(' '));
    EXPECT_TRUE(blank(255));
    for (const char c : std::string("0123456789-feetYousurvid!"))
        EXPECT_FALSE(blank(static_cast<uint8_t>(c))) << c;
    // The minus sign is one horizontal bar.
    int bar_rows = 0;
    // Each comparison adds 1 for a row with a lit pixel, so this counts lit rows and not pixels.
    // One row means a flat bar, whatever its width.
    for (const uint8_t row : kGlyphRows[static_cast<int>('-')])
        bar_rows += row != 0;
    EXPECT_EQ(bar_rows, 1);
    // Distinct digits have distinct glyphs, so none was looked up at the wrong place.
    for (int a = '0'; a <= '9'; ++a)
        for (int b = a + 1; b <= '9'; ++b)
            EXPECT_NE(std::vector<uint8_t>(kGlyphRows[a], kGlyphRows[a] + 14),
                      std::vector<uint8_t>(kGlyphRows[b], kGlyphRows[b] + 14))
                << char(a) << " and " << char(b);
}

}  // namespace
