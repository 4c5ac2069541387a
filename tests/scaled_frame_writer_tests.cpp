// The scaled frame writer: every picture pixel shows the screen pixel under its centre, a frame
// written after another changes exactly the pixels a whole write would change, and only the
// columns the screen reports are compared. A window's
// whole output: any new size rescales the picture inside bars of the one letterbox colour, which
// the page and the window tests name too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scaling/row_compare.h"
#include "platform/scaling/scaled_frame_writer.h"
#include "platform/scaling/window_picture.h"
#include "runtime/screen.h"
#include "tests/test_screen.h"

namespace {

using Screen = TestScreen;

// The picture by the rule of tests/picture_formula.h, with padding on the right of each row.
std::vector<uint32_t> expected_picture(const Screen& screen, int width_px, int height_px,
                                       int pitch_px, uint32_t padding) {
    return output_words(nearest_picture(screen.colors(), width_px, height_px), pitch_px, padding);
}

// Its top byte is not 0xFF, as that of a picture pixel is, so padding that was written over cannot
// pass for padding.
constexpr uint32_t kPadding = 0x12345678;

class ScaledFrameWriterAtSize : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ScaledFrameWriterAtSize, WholeFrameShowsThePixelUnderEachCentre) {
    const auto [width_px, height_px] = GetParam();
    std::mt19937 random(7);
    const Screen screen = random_screen(random);
    // Rows lie five pixels further apart than the picture is wide, so a writer that took the width
    // for the pitch would fail.
    const int pitch_px = width_px + 5;
    std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * height_px, kPadding);
    ScaledFrameWriter writer;
    writer.set_picture_size(width_px, height_px);
    const std::vector<PixelRect>& changed =
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), pitch_px);
    // The whole buffer is compared, so a write into the padding fails here too.
    EXPECT_EQ(out, expected_picture(screen, width_px, height_px, pitch_px, kPadding));
    // With no earlier frame to compare with, the picture is reported as one rectangle. ASSERT ends
    // the test before changed[0] is read from an empty list.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].left_px, 0);
    EXPECT_EQ(changed[0].top_px, 0);
    EXPECT_EQ(changed[0].width_px, width_px);
    EXPECT_EQ(changed[0].height_px, height_px);
}

TEST_P(ScaledFrameWriterAtSize, NextFrameChangesWhatAWholeWriteWouldAndReportsIt) {
    const auto [width_px, height_px] = GetParam();
    std::mt19937 random(11);
    Screen screen = random_screen(random);
    const int pitch_px = width_px + 5;
    std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * height_px, kPadding);
    ScaledFrameWriter writer;
    writer.set_picture_size(width_px, height_px);
    // This first write is what the writer compares round 0 with; each later round is compared with
    // the one before.
    writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), pitch_px);

    for (int round = 0; round < 20; ++round) {
        const std::vector<uint32_t> before = out;
        // A few scattered pixels, and now and then a whole stretch of a row.
        for (int i = 0; i < 1 + round % 4; ++i)
            screen.at(static_cast<int>(random() % kScreenWidthPx),
                      static_cast<int>(random() % kScreenHeightPx)) =
                static_cast<ColorIndex>(random() % 16);
        // Rounds 0, 5, 10 and 15 colour columns 100 to 299 of rows 200, 205, 210 and 215 with the
        // round's number.
        if (round % 5 == 0)
            for (int x = 100; x < 300; ++x)
                screen.at(x, 200 + round) = static_cast<ColorIndex>(round % 16);
        // The same buffer is kept through all rounds, so a pixel missed once stays wrong and is
        // caught by the comparison with a whole picture.
        const std::vector<PixelRect> changed =
            writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), pitch_px);
        ASSERT_EQ(out, expected_picture(screen, width_px, height_px, pitch_px, kPadding))
            << "round " << round;
        // Every pixel that differs lies in a reported rectangle, and the rectangles stay in
        // the picture.
        std::vector<bool> covered(out.size(), false);
        for (const PixelRect& r : changed) {
            ASSERT_GE(r.left_px, 0);
            ASSERT_GE(r.top_px, 0);
            ASSERT_LE(r.left_px + r.width_px, width_px);
            ASSERT_LE(r.top_px + r.height_px, height_px);
            for (int y = r.top_px; y < r.top_px + r.height_px; ++y)
                for (int x = r.left_px; x < r.left_px + r.width_px; ++x)
                    covered[static_cast<size_t>(y * pitch_px + x)] = true;
        }
        // Only one direction is required: a reported rectangle may also cover pixels that kept
        // their value.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out[i] == before[i] || covered[i]) << "pixel " << i << ", round " << round;
    }
}

// The sizes cover one picture pixel per screen pixel, stretching in height alone, uneven factors
// (1001 x 751), and shrinking, where some screen pixels lie under no centre.
INSTANTIATE_TEST_SUITE_P(ScaledFrameWriter, ScaledFrameWriterAtSize,
                         testing::Values(std::pair{640, 350}, std::pair{640, 480},
                                         std::pair{1280, 960}, std::pair{1001, 751},
                                         std::pair{320, 240}, std::pair{37, 19}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST(ScaledFrameWriter, OnePixelChangeRewritesOnlyTheBlockThatShowsIt) {
    Screen screen;
    constexpr int kWidthPx = 1280;
    constexpr int kHeightPx = 700;  // exactly 2 x 2 picture pixels per screen pixel
    std::vector<uint32_t> out(static_cast<size_t>(kWidthPx) * kHeightPx, 0);
    ScaledFrameWriter writer;
    writer.set_picture_size(kWidthPx, kHeightPx);
    writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), kWidthPx);
    // Columns 20 and 21 show screen column 10 (41 * 640 / 2560 and 43 * 640 / 2560 both give 10),
    // and rows 40 and 41 show row 20.
    screen.at(10, 20) = 4;
    const std::vector<PixelRect> changed =
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), kWidthPx);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].left_px, 20);
    EXPECT_EQ(changed[0].top_px, 40);
    EXPECT_EQ(changed[0].width_px, 2);
    EXPECT_EQ(changed[0].height_px, 2);
    // The same frame again changes nothing.
    EXPECT_TRUE(writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), kWidthPx).empty());
}

TEST(ScaledFrameWriter, APaletteChangeOrInvalidateRewritesTheWholePicture) {
    Screen screen;
    std::vector<uint32_t> out(static_cast<size_t>(640) * 480, 0);
    ScaledFrameWriter writer;
    writer.set_picture_size(640, 480);
    writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), 640);
    // No stored index changes, only what index 0 looks like, so comparing the pixels alone would
    // find nothing to rewrite.
    screen.rgb[0] = 0x0000FF;
    std::vector<PixelRect> changed =
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), 640);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].height_px, 480);
    EXPECT_EQ(out, expected_picture(screen, 640, 480, 640, 0));

    std::fill(out.begin(), out.end(), 0u);  // as when the window's buffer is made anew
    // The frame is the same as the last one, so without this call the write would change nothing
    // and leave the cleared buffer as it is.
    writer.invalidate();
    changed = writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), 640);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].width_px, 640);
    EXPECT_EQ(changed[0].height_px, 480);
    EXPECT_EQ(out, expected_picture(screen, 640, 480, 640, 0));
}

// --- A window's whole output ------------------------------------------------------------------

// The output as the rule defines it (tests/picture_formula.h): bars of the letterbox colour
// around the frame written whole into the largest centred 4:3 picture.
std::vector<uint32_t> expected_output(const Screen& screen, int width_px, int height_px) {
    const PictureBox box = picture_box(width_px, height_px);
    const RgbPicture picture = nearest_picture(screen.colors(), box.width_px, box.height_px);
    return output_words(in_output(picture, box, width_px, height_px, kLetterboxRgb), width_px, 0);
}

TEST(WindowPicture, AnyNewSizeRescalesTheLastFrameInsideTheBars) {
    std::mt19937 random(5);
    const Screen screen = random_screen(random);
    const std::pair<int, int> sizes[] = {{1024, 768}, {400, 300},  {1100, 500},
                                         {640, 480},  {700, 1000}, {1024, 768}};
    WindowPicture picture;
    std::vector<uint32_t> out;
    bool first = true;
    for (const auto& [width_px, height_px] : sizes) {
        SCOPED_TRACE(std::to_string(width_px) + "x" + std::to_string(height_px));
        out.assign(static_cast<size_t>(width_px) * height_px, kPadding);  // a new framebuffer
        EXPECT_TRUE(picture.fit(out.data(), width_px, height_px, width_px));
        if (first) picture.write(screen.frame());  // before the first frame: only the bars
        first = false;
        EXPECT_EQ(out, expected_output(screen, width_px, height_px));
        EXPECT_FALSE(picture.fit(out.data(), width_px, height_px, width_px));
        picture.forget_output();  // the pixels were lost: the output is written whole again
        std::fill(out.begin(), out.end(), kPadding);
        EXPECT_TRUE(picture.fit(out.data(), width_px, height_px, width_px));
        EXPECT_EQ(out, expected_output(screen, width_px, height_px));
    }
}

// The window's scaling mode reaches its picture: area weighting where asked, inside the same bars,
// and nearest neighbour again when asked back.
TEST(WindowPicture, ScalesAsItsModeSays) {
    std::mt19937 random(9);
    const Screen screen = random_screen(random);
    constexpr int kWidthPx = 1100;
    constexpr int kHeightPx = 500;  // the picture 666 x 500, 217 pixels from the left
    std::vector<uint32_t> out(static_cast<size_t>(kWidthPx) * kHeightPx, kPadding);
    WindowPicture picture;
    picture.set_scale(ScaleMode::sharp);
    picture.fit(out.data(), kWidthPx, kHeightPx, kWidthPx);
    picture.write(screen.frame());
    const PictureBox box = picture_box(kWidthPx, kHeightPx);
    const RgbPicture sharp = area_weighted_picture(screen.colors(), box.width_px, box.height_px);
    EXPECT_EQ(out,
              output_words(in_output(sharp, box, kWidthPx, kHeightPx, kLetterboxRgb), kWidthPx, 0));
    EXPECT_EQ(out[0], 0xFF000000u | kLetterboxRgb);
    picture.set_scale(ScaleMode::nearest);
    EXPECT_TRUE(picture.fit(out.data(), kWidthPx, kHeightPx, kWidthPx));
    EXPECT_EQ(out, expected_output(screen, kWidthPx, kHeightPx));
}

// The page's canvas takes its pixels as the bytes R, G, B, 255: the same picture and bars, in
// that order, at a size with fractional factors both ways.
TEST(WindowPicture, WritesTheBytesOfACanvasWhenAsked) {
    std::mt19937 random(11);
    const Screen screen = random_screen(random);
    constexpr int kWidthPx = 900;
    constexpr int kHeightPx = 620;
    for (const ScaleMode mode : {ScaleMode::sharp, ScaleMode::nearest}) {
        std::vector<uint32_t> words(static_cast<size_t>(kWidthPx) * kHeightPx, kPadding);
        std::vector<uint32_t> bytes(words.size(), kPadding);
        WindowPicture window;
        WindowPicture canvas(PixelOrder::rgba_bytes);
        window.set_scale(mode);
        canvas.set_scale(mode);
        window.fit(words.data(), kWidthPx, kHeightPx, kWidthPx);
        canvas.fit(bytes.data(), kWidthPx, kHeightPx, kWidthPx);
        window.write(screen.frame());
        canvas.write(screen.frame());
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t rgb = words[i];
            const std::array<uint8_t, 4> wanted{static_cast<uint8_t>(rgb >> 16),
                                                static_cast<uint8_t>(rgb >> 8),
                                                static_cast<uint8_t>(rgb), 255};
            std::array<uint8_t, 4> got{};
            std::memcpy(got.data(), &bytes[i], got.size());
            ASSERT_EQ(got, wanted) << "pixel " << i;
        }
    }
}

TEST(WindowPicture, ReportsWhatChangedInTheOutputsCoordinates) {
    Screen screen;
    constexpr int kWidthPx = 1100;
    constexpr int kHeightPx = 500;  // the picture 666 x 500, 217 pixels from the left
    std::vector<uint32_t> out(static_cast<size_t>(kWidthPx) * kHeightPx, kPadding);
    WindowPicture picture;
    picture.fit(out.data(), kWidthPx, kHeightPx, kWidthPx);
    picture.write(screen.frame());
    const std::vector<uint32_t> before = out;
    screen.at(0, 0) = 4;
    screen.at(639, 349) = 4;
    const std::vector<PixelRect> changed = picture.write(screen.frame());
    ASSERT_EQ(out, expected_output(screen, kWidthPx, kHeightPx));
    std::vector<bool> covered(out.size(), false);
    for (const PixelRect& r : changed) {
        ASSERT_GE(r.left_px, 217);
        ASSERT_LE(r.left_px + r.width_px, 217 + 666);
        for (int y = r.top_px; y < r.top_px + r.height_px; ++y)
            for (int x = r.left_px; x < r.left_px + r.width_px; ++x)
                covered[static_cast<size_t>(y * kWidthPx + x)] = true;
    }
    int differing = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        differing += out[i] != before[i];
        ASSERT_TRUE(out[i] == before[i] || covered[i]) << "pixel " << i;
    }
    EXPECT_GT(differing, 0);
}

// --- The letterbox colour ---------------------------------------------------------------------

std::string source_text(const std::string& path) {
    std::ifstream in(std::string(PLUMMET_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's style sheet and the window tests' scripts each name the colour once, as text.
TEST(Letterbox, ThePageAndTheWindowTestsNameTheOneColour) {
    char colour[8] = {};
    std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(kLetterboxRgb));
    const struct {
        const char* path;
        const char* definition;  // its colour in the first group
    } places[] = {
        {"web/index.html", "--letterbox: (#[0-9A-Fa-f]{6});"},
        {"tests/xvfb_lib.sh", "letterbox_color='(#[0-9A-Fa-f]{6})'"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.path);
        const std::string text = source_text(place.path);
        ASSERT_FALSE(text.empty());
        const std::regex definition(place.definition);
        const auto found = std::sregex_iterator(text.begin(), text.end(), definition);
        ASSERT_EQ(std::distance(found, std::sregex_iterator()), 1);
        std::string named = (*found)[1].str();
        for (char& c : named)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(named, colour);
    }
}

// The first and last differing column within a span of columns, against the columns compared
// one by one: spans of every length at both ends of the row and inside it, with the difference
// anywhere, at the span's ends and just outside them.
TEST(DifferingSpan, FindsTheFirstAndLastDifferenceWithinTheColumns) {
    std::mt19937 random(23);
    std::array<ColorIndex, kScreenWidthPx> a{};
    for (int round = 0; round < 4000; ++round) {
        const int first_column = round % 3 == 0 ? 0 : static_cast<int>(random() % kScreenWidthPx);
        const int end_column =
            round % 3 == 1
                ? kScreenWidthPx
                : first_column + static_cast<int>(random() % (kScreenWidthPx - first_column + 1));
        const ColumnSpan columns{first_column, end_column};
        for (ColorIndex& p : a)
            p = static_cast<ColorIndex>(random() % 16);
        std::array<ColorIndex, kScreenWidthPx> b = a;
        // One to three differences, some at or just beyond the ends of the span.
        for (unsigned n = 1 + random() % 3; n > 0; --n) {
            const int picks[] = {first_column - 1, first_column, end_column - 1, end_column,
                                 static_cast<int>(random() % kScreenWidthPx)};
            const int x = picks[random() % std::size(picks)];
            if (x >= 0 && x < kScreenWidthPx) b[static_cast<size_t>(x)] ^= 1 + random() % 15;
        }
        int want_first = -1;
        int want_last = -1;
        for (int x = first_column; x < end_column; ++x)
            if (a[static_cast<size_t>(x)] != b[static_cast<size_t>(x)]) {
                if (want_first < 0) want_first = x;
                want_last = x;
            }
        int first = -1;
        int last = -1;
        const bool differ = differing_span(a.data(), b.data(), columns, first, last);
        ASSERT_EQ(differ, want_first >= 0) << first_column << ".." << end_column;
        if (!differ) continue;
        ASSERT_EQ(first, want_first) << first_column << ".." << end_column;
        ASSERT_EQ(last, want_last) << first_column << ".." << end_column;
    }
}

// A frame of the screen whose rows tell their columns: a writer rewrites what changed within
// the columns a row reports and takes the rest of the row as unchanged, so that a change the
// frame does not report outside them stays unseen, in both modes.
TEST(ScaledFrameWriter, ComparesOnlyTheColumnsTheScreenReports) {
    constexpr int kRow = 100;
    for (const ScaleMode mode : {ScaleMode::nearest, ScaleMode::sharp}) {
        Screen screen;
        std::array<uint64_t, kScreenHeightPx> row_changes{};
        std::array<RowColumns, kScreenHeightPx> row_columns{};
        const auto frame = [&](uint64_t change) {
            Frame f = screen.frame();
            f.change = change;
            f.row_changes = row_changes.data();
            f.row_columns = row_columns.data();
            return f;
        };
        ScaledFrameWriter writer;
        writer.set_scale(mode);
        writer.set_picture_size(kScreenWidthPx, kScreenHeightPx);
        std::vector<uint32_t> out(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx, 0);
        writer.write(frame(1), PixelOrder::xrgb8888, out.data(), kScreenWidthPx);
        // Row 100 reports columns 200..299 changed: one pixel changed in them, one beside them.
        screen.at(250, kRow) = 4;
        screen.at(320, kRow) = 4;
        row_changes[kRow] = 2;
        row_columns[kRow] = RowColumns{{200, 300}, 0, {200, 300}, 0};
        const std::vector<PixelRect> changed =
            writer.write(frame(2), PixelOrder::xrgb8888, out.data(), kScreenWidthPx);
        ASSERT_EQ(changed.size(), 1u) << int(mode);
        EXPECT_EQ(changed[0].left_px, 250) << int(mode);
        EXPECT_EQ(changed[0].width_px, 1) << int(mode);
        const size_t at = static_cast<size_t>(kRow) * kScreenWidthPx;
        const uint32_t red = 0xFF000000u | screen.rgb[4];
        const uint32_t black = 0xFF000000u | screen.rgb[0];
        EXPECT_EQ(out[at + 250], red) << int(mode);
        EXPECT_EQ(out[at + 320], black) << int(mode);
        // Reported whole, the row is compared whole.
        row_changes[kRow] = 3;
        row_columns[kRow] = RowColumns{kAllColumns, 0, kAllColumns, 0};
        writer.write(frame(3), PixelOrder::xrgb8888, out.data(), kScreenWidthPx);
        EXPECT_EQ(out[at + 320], red) << int(mode);
    }
}

}  // namespace
