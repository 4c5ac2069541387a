// Area-weighted scaling: every output pixel against the area-weighted mean written out here
// pixel by pixel, integer factors as pure as nearest neighbour, uniform pictures uniform, the
// mean and a line's weight kept, mirror symmetry, and a frame after another rewriting only what
// a whole rescale would change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/descent.h"
#include "platform/scaling/area_frame_writer.h"
#include "platform/scaling/scaled_frame_writer.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"
#include "tests/test_screen.h"

namespace {

// Checks the area-weighted scaler in three ways: against a picture computed by a separate formula,
// against properties the result must have, and against itself when it updates an earlier picture.
// Most checks go through sharp_picture, whose new writer has no earlier frame and so gives a whole
// rescale. The tests of successive frames instead keep one writer and one output buffer together
// across calls, since a later write fills in only what changed, and then compare that buffer with
// a fresh writer's. Random screens use fixed seeds, so a failure can be repeated.
struct Size {
    int width_px = 0;
    int height_px = 0;
};

// Gives the test names their suffix, such as 1001x751. GoogleTest accepts only letters, digits and
// underscores here and needs each name to be unique, so no two listed sizes may be equal.
std::string size_name(const testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.width_px) + "x" + std::to_string(info.param.height_px);
}

using Screen = TestScreen;

// Takes c = 0 for red, 1 for green and 2 for blue in a word laid out as 0xXXRRGGBB: the shifts are
// 16, 8 and 0. For 0x00AA5500, channel 1 is 0x55. The top byte is never returned.
uint32_t channel(uint32_t word, int c) {
    return (word >> (16 - 8 * c)) & 0xFF;
}

// The picture by the rule of tests/picture_formula.h, with padding on the right of each row.
std::vector<uint32_t> expected_picture(const Screen& screen, Size size, int pitch_px,
                                       uint32_t padding) {
    // The padding words belong to the expected result, so a writer that stores beyond the
    // picture's width, into the rest of the pitch, fails the comparison too.
    return output_words(area_weighted_picture(screen.colors(), size.width_px, size.height_px),
                        pitch_px, padding);
}

// Makes a new writer on each call, so nothing is carried over from another frame and the whole
// picture has to be written. The buffer starts out full of padding, so whatever the writer leaves
// alone still shows it. pitch_px counts pixels, not bytes, and must be at least the picture's
// width.
std::vector<uint32_t> sharp_picture(const Frame& frame, Size size, int pitch_px, uint32_t padding) {
    std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * size.height_px, padding);
    AreaFrameWriter writer;
    writer.set_picture_size(size.width_px, size.height_px);
    writer.write(frame, PixelOrder::xrgb8888, out.data(), pitch_px);
    return out;
}

// Its top byte is 0x12, while the picture words expected below have 0xFF there, so a pixel that
// was never written cannot pass for a colour.
constexpr uint32_t kPadding = 0x12345678;

// Holds no state of its own: each TEST_P runs once for each size in the list given to
// INSTANTIATE_TEST_SUITE_P, and builds its own screens and writers.
class AreaScalingAtSize : public testing::TestWithParam<Size> {};

TEST_P(AreaScalingAtSize, EveryPixelIsTheAreaWeightedMean) {
    const Size size = GetParam();
    std::mt19937 random(7);
    const Screen screen = random_screen(random);
    // Three extra words at the end of each row make the pitch differ from the width, so a mix-up
    // of the two shifts the rows and shows in the comparison.
    const int pitch_px = size.width_px + 3;
    EXPECT_EQ(sharp_picture(screen.frame(), size, pitch_px, kPadding),
              expected_picture(screen, size, pitch_px, kPadding));
}

// Tests the weight tables without drawing anything. Each output pixel's weights must add up to
// axis.total, and each screen pixel must receive the same sum over all output pixels. The first
// keeps uniform areas exact, the second keeps the mean.
TEST_P(AreaScalingAtSize, EveryScreenPixelWeighsTheSame) {
    const Size size = GetParam();
    for (const auto& [screen_px, output_px] :
         {std::pair{kScreenWidthPx, size.width_px}, std::pair{kScreenHeightPx, size.height_px}}) {
        const AreaAxis axis = area_axis(screen_px, output_px);
        // Collects what each screen pixel gives to the whole axis. Output pixel i reads taps[i]
        // neighbouring screen pixels from first_screen[i] on, with their weights starting at
        // weight_at[i].
        std::vector<int64_t> weight(static_cast<size_t>(screen_px), 0);
        for (int i = 0; i < output_px; ++i) {
            int64_t total = 0;
            for (int t = 0; t < axis.taps[static_cast<size_t>(i)]; ++t) {
                const int w =
                    axis.weights[static_cast<size_t>(axis.weight_at[static_cast<size_t>(i)] + t)];
                weight[static_cast<size_t>(axis.first_screen[static_cast<size_t>(i)] + t)] += w;
                total += w;
            }
            ASSERT_EQ(total, axis.total) << "output pixel " << i << " of " << output_px;
        }
        // All output pixels together hand out total x output_px, of which each screen pixel should
        // get 1 / screen_px. Both sides are multiplied out to stay in integers: from 640 to 1440
        // pixels each screen pixel must collect 2.25 x total, checked as weight x 640 == total x
        // 1440.
        for (int s = 0; s < screen_px; ++s)
            ASSERT_EQ(weight[static_cast<size_t>(s)] * screen_px, int64_t{axis.total} * output_px)
                << "screen pixel " << s << " of " << screen_px << " on " << output_px;
    }
}

TEST_P(AreaScalingAtSize, AUniformPictureStaysUniform) {
    const Size size = GetParam();
    for (const ColorIndex color : {ColorIndex{0}, ColorIndex{6}, ColorIndex{9}, ColorIndex{15}}) {
        Screen screen;
        std::fill(screen.pixels.begin(), screen.pixels.end(), color);
        const std::vector<uint32_t> out =
            sharp_picture(screen.frame(), size, size.width_px, kPadding);
        // The mean of equal values is that value, so the match has to be exact, with no rounding
        // allowance. The pitch equals the width here, so the count covers picture pixels only and
        // must reach the buffer's full size.
        const uint32_t word = 0xFF000000u | screen.rgb[color];
        ASSERT_EQ(std::count(out.begin(), out.end(), word), static_cast<long>(out.size()))
            << "colour " << int(color);
    }
}

TEST_P(AreaScalingAtSize, TheMeanIntensityIsKept) {
    const Size size = GetParam();
    std::mt19937 random(3);
    const Screen screen = random_screen(random);
    const std::vector<uint32_t> out = sharp_picture(screen.frame(), size, size.width_px, kPadding);
    // Because every screen pixel has the same weight, the two means would be equal without
    // rounding. Each channel is summed on its own, so an error in one cannot be hidden by another.
    for (int c = 0; c < 3; ++c) {
        double screen_sum = 0;
        for (const ColorIndex p : screen.pixels)
            screen_sum += channel(screen.rgb[p], c);
        double output_sum = 0;
        for (const uint32_t word : out)
            output_sum += channel(word, c);
        // Each output pixel is rounded by at most half a step.
        EXPECT_NEAR(output_sum / static_cast<double>(out.size()),
                    screen_sum / static_cast<double>(screen.pixels.size()), 0.5)
            << "channel " << c;
    }
}

// A one-pixel line, across or down, adds the same intensity to every output row (or column)
// it crosses, wherever it lies: its share of the picture, rounded pixel by pixel.
TEST_P(AreaScalingAtSize, AOnePixelLineKeepsItsWeightAcrossThePicture) {
    const Size size = GetParam();
    // A screen column is width_px / 640 output pixels wide, so its full-intensity line should add
    // 255 times that to a row: 573.75 at 1440 pixels, about 14.7 at 37. The second case is less
    // than one pixel wide and comes out as a faint line.
    const double column_share = 255.0 * size.width_px / kScreenWidthPx;
    // Steps of 13 start at 0 and end at 637, so the line falls at many different offsets against
    // the output pixels' edges.
    for (int sx = 0; sx < kScreenWidthPx; sx += 13) {
        Screen screen;
        for (int y = 0; y < kScreenHeightPx; ++y)
            screen.at(sx, y) = 15;
        const std::vector<uint32_t> out =
            sharp_picture(screen.frame(), size, size.width_px, kPadding);
        // Reads only the top output row, which is enough because the line runs the full height of
        // the screen. Green stands for all channels, as the line is white on black.
        int64_t row_sum = 0;
        int touched = 0;
        for (int x = 0; x < size.width_px; ++x) {
            const uint32_t c = channel(out[static_cast<size_t>(x)], 1);
            row_sum += c;
            touched += c != 0;
        }
        // Each pixel the line reaches may be off by half a step. The extra 2 allows for a pixel at
        // either edge whose small share rounded to zero, so that touched did not count it. With
        // four pixels touched the allowance is 3.
        ASSERT_NEAR(static_cast<double>(row_sum), column_share, 0.5 * (touched + 2))
            << "column " << sx;
    }
    // The same check turned on its side: at 1080 rows a screen row's share is 255 x 1080 / 350,
    // about 786.9. Only output column 0 is summed, since the line spans the whole width.
    const double row_share = 255.0 * size.height_px / kScreenHeightPx;
    for (int sy = 0; sy < kScreenHeightPx; sy += 9) {
        Screen screen;
        for (int x = 0; x < kScreenWidthPx; ++x)
            screen.at(x, sy) = 15;
        const std::vector<uint32_t> out =
            sharp_picture(screen.frame(), size, size.width_px, kPadding);
        int64_t column_sum = 0;
        int touched = 0;
        for (int y = 0; y < size.height_px; ++y) {
            const uint32_t c = channel(out[static_cast<size_t>(y * size.width_px)], 1);
            column_sum += c;
            touched += c != 0;
        }
        ASSERT_NEAR(static_cast<double>(column_sum), row_share, 0.5 * (touched + 2))
            << "row " << sy;
    }
}

// Demands exact equality, so the weights and the rounding must both be symmetrical about the
// middle. An axis that rounds its edges in one direction would fail here while still keeping the
// mean.
TEST_P(AreaScalingAtSize, AMirroredScreenGivesTheMirroredPicture) {
    const Size size = GetParam();
    std::mt19937 random(5);
    const Screen screen = random_screen(random);
    Screen across;
    Screen down;
    for (int y = 0; y < kScreenHeightPx; ++y)
        for (int x = 0; x < kScreenWidthPx; ++x) {
            // Only colour indices are copied, so the comparison relies on the three screens having
            // the same palette.
            const ColorIndex p = screen.pixels[static_cast<size_t>(y * kScreenWidthPx + x)];
            across.at(kScreenWidthPx - 1 - x, y) = p;
            down.at(x, kScreenHeightPx - 1 - y) = p;
        }
    const int w = size.width_px;
    const int h = size.height_px;
    const std::vector<uint32_t> out = sharp_picture(screen.frame(), size, w, kPadding);
    const std::vector<uint32_t> out_across = sharp_picture(across.frame(), size, w, kPadding);
    const std::vector<uint32_t> out_down = sharp_picture(down.frame(), size, w, kPadding);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = out[static_cast<size_t>(y * w + x)];
            // At width 1001, output pixel 0 is compared with pixel 1000 of the mirrored picture,
            // and pixel 500 with itself.
            ASSERT_EQ(out_across[static_cast<size_t>(y * w + w - 1 - x)], p) << x << "," << y;
            ASSERT_EQ(out_down[static_cast<size_t>((h - 1 - y) * w + x)], p) << x << "," << y;
        }
}

// Frames written one after another give the picture a whole rescale gives, and what they
// change lies in the rectangles they report.
TEST_P(AreaScalingAtSize, ANextFrameRewritesWhatAWholeRescaleWould) {
    const Size size = GetParam();
    std::mt19937 random(11);
    Screen screen = random_screen(random);
    const int pitch_px = size.width_px + 3;
    std::vector<uint32_t> out(static_cast<size_t>(pitch_px) * size.height_px, kPadding);
    // This writer and the buffer out must stay together through all rounds: the writer updates
    // what it wrote there before, so a different buffer would lack the unchanged pixels.
    ScaledFrameWriter writer;
    writer.set_scale(ScaleMode::sharp);
    writer.set_picture_size(size.width_px, size.height_px);
    writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), pitch_px);
    for (int round = 0; round < 12; ++round) {
        // Kept to find out which pixels the next write really alters, whatever the writer reports.
        const std::vector<uint32_t> before = out;
        // Changes one to four scattered pixels. A random colour may equal the one already there,
        // so a round can include changes that alter nothing.
        for (int i = 0; i < 1 + round % 4; ++i)
            screen.at(static_cast<int>(random() % kScreenWidthPx),
                      static_cast<int>(random() % kScreenHeightPx)) =
                static_cast<ColorIndex>(random() % 16);
        // Every third round also recolours 200 neighbouring pixels in one row, so that wide
        // changes and scattered ones meet in the same frame.
        if (round % 3 == 0)
            for (int x = 100; x < 300; ++x)
                screen.at(x, 200 + round) = static_cast<ColorIndex>(round % 16);
        const std::vector<PixelRect> changed =
            writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), pitch_px);
        ASSERT_EQ(out, sharp_picture(screen.frame(), size, pitch_px, kPadding))
            << "round " << round;
        // Marks every pixel inside a reported rectangle. Rectangles have to lie within the
        // picture, so padding is never marked, and a change there would fail below.
        std::vector<bool> covered(out.size(), false);
        for (const PixelRect& r : changed) {
            ASSERT_GE(r.left_px, 0);
            ASSERT_GE(r.top_px, 0);
            ASSERT_LE(r.left_px + r.width_px, size.width_px);
            ASSERT_LE(r.top_px + r.height_px, size.height_px);
            for (int y = r.top_px; y < r.top_px + r.height_px; ++y)
                for (int x = r.left_px; x < r.left_px + r.width_px; ++x)
                    covered[static_cast<size_t>(y * pitch_px + x)] = true;
        }
        // Checks one direction only: an altered pixel must be covered, but a rectangle may also
        // cover pixels that kept their colour.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out[i] == before[i] || covered[i]) << "pixel " << i << ", round " << round;
    }
}

// Covers the screen's own size, an exact doubling, stretches that differ between the axes, and
// reductions. 1001 and 751 share no factor with 640 and 350, so output edges meet screen edges
// only at the picture's borders. At 37x19 one output pixel spans about 17 columns and 18 rows.
INSTANTIATE_TEST_SUITE_P(AreaScaling, AreaScalingAtSize,
                         testing::Values(Size{640, 350}, Size{640, 480}, Size{1280, 700},
                                         Size{1280, 960}, Size{1440, 1080}, Size{1001, 751},
                                         Size{604, 453}, Size{400, 300}, Size{37, 19}),
                         size_name);

// At whole multiples of the screen's size every output pixel lies on one screen pixel: the
// picture is nearest neighbour's.
TEST(AreaScaling, IntegerFactorsAreNearestNeighbour) {
    std::mt19937 random(13);
    const Screen screen = random_screen(random);
    // The factors are 1, 2 and 3 on both axes, then 1 across with 2 down and 4 across with 1 down,
    // so each axis is also tried with a factor of its own.
    for (const Size size :
         {Size{640, 350}, Size{1280, 700}, Size{1920, 1050}, Size{640, 700}, Size{2560, 350}}) {
        std::vector<uint32_t> nearest(static_cast<size_t>(size.width_px) * size.height_px, 0);
        ScaledFrameWriter writer;
        writer.set_scale(ScaleMode::nearest);
        writer.set_picture_size(size.width_px, size.height_px);
        writer.write(screen.frame(), PixelOrder::xrgb8888, nearest.data(), size.width_px);
        EXPECT_EQ(sharp_picture(screen.frame(), size, size.width_px, 0), nearest)
            << size.width_px << "x" << size.height_px;
    }
}

// Both memory orders hold the same colours.
TEST(AreaScaling, BytesInMemoryOrderHoldTheSameColours) {
    std::mt19937 random(17);
    const Screen screen = random_screen(random);
    // A size with no whole factor makes blended colours, so the byte order is tested on more than
    // the palette's own entries.
    const Size size{1001, 751};
    const std::vector<uint32_t> words = sharp_picture(screen.frame(), size, size.width_px, 0);
    std::vector<uint32_t> bytes(words.size(), 0);
    AreaFrameWriter writer;
    writer.set_picture_size(size.width_px, size.height_px);
    writer.write(screen.frame(), PixelOrder::rgba_bytes, bytes.data(), size.width_px);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        // The mask drops the top byte, leaving the plain colour for output_word to put into the
        // other order.
        ASSERT_EQ(bytes[i], output_word(w & 0xFFFFFF, PixelOrder::rgba_bytes)) << "pixel " << i;
    }
}

// A changed screen pixel rewrites the output rows that cover its row, and no other.
TEST(AreaScaling, OnePixelChangeRewritesOnlyTheRowsAndColumnsThatShowIt) {
    Screen screen;
    const Size size{1440, 1080};
    std::vector<uint32_t> out(static_cast<size_t>(size.width_px) * size.height_px, 0);
    AreaFrameWriter writer;
    writer.set_picture_size(size.width_px, size.height_px);
    // The first write gives the writer a frame to compare with; without it the next write would
    // have to report the whole picture.
    writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), size.width_px);
    screen.at(10, 20) = 4;
    const std::vector<PixelRect> changed =
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), size.width_px);
    ASSERT_EQ(changed.size(), 1u);
    // Screen row 20 is [20, 21) x 1080 / 350 = [61.7, 64.8): output rows 61 to 64; screen
    // column 10 is [22.5, 24.75): output columns 22 to 24.
    EXPECT_EQ(changed[0].top_px, 61);
    EXPECT_EQ(changed[0].height_px, 4);
    EXPECT_EQ(changed[0].left_px, 22);
    EXPECT_EQ(changed[0].width_px, 3);
    // Nothing changed since the previous write, so no rectangle may be reported.
    EXPECT_TRUE(
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), size.width_px).empty());
}

// A row shown alone is copied from the row above only where the two show the same: a wide
// change, a narrow one below it that agrees with it only there, and a wide one again.
TEST(AreaScaling, ARowIsCopiedFromTheRowAboveOnlyWhereBothAgree) {
    for (const Size size : {Size{640, 350}, Size{1280, 700}, Size{1440, 1080}}) {
        Screen screen;
        std::fill(screen.pixels.begin(), screen.pixels.end(), ColorIndex{1});
        std::vector<uint32_t> out(static_cast<size_t>(size.width_px) * size.height_px, 0);
        AreaFrameWriter writer;
        writer.set_picture_size(size.width_px, size.height_px);
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), size.width_px);
        // Rows 100 and 102 change over the full width, but row 101 only at x = 300. Copying all of
        // output row 100 into the next would spread colour 2 over pixels that must stay 1, and
        // copying row 101 into 102 would leave colour 1 where 2 belongs.
        for (int x = 0; x < kScreenWidthPx; ++x) {
            screen.at(x, 100) = 2;
            screen.at(x, 102) = 2;
        }
        screen.at(300, 101) = 2;
        writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), size.width_px);
        EXPECT_EQ(out, sharp_picture(screen.frame(), size, size.width_px, 0))
            << size.width_px << "x" << size.height_px;
    }
}

// After a new picture size, or a change of mode, the frame written last is written again whole
// at that size in that mode, as a window does after a resize.
TEST(AreaScaling, TheLastFrameIsWrittenAgainAfterANewSizeOrMode) {
    std::mt19937 random(19);
    const Screen screen = random_screen(random);
    const Size before{1280, 960};
    const Size after{1001, 751};
    // Runs all four pairs of modes. Where both are the same, only the size has changed, and that
    // alone must cause a whole rewrite.
    for (const ScaleMode first : {ScaleMode::sharp, ScaleMode::nearest})
        for (const ScaleMode second : {ScaleMode::sharp, ScaleMode::nearest}) {
            ScaledFrameWriter writer;
            writer.set_scale(first);
            writer.set_picture_size(before.width_px, before.height_px);
            std::vector<uint32_t> out(static_cast<size_t>(before.width_px) * before.height_px, 0);
            writer.write(screen.frame(), PixelOrder::xrgb8888, out.data(), before.width_px);
            writer.set_picture_size(after.width_px, after.height_px);
            writer.set_scale(second);
            // A new zeroed buffer holds nothing of the earlier picture, so any part that
            // write_again skipped would differ from whole.
            std::vector<uint32_t> again(static_cast<size_t>(after.width_px) * after.height_px, 0);
            const std::vector<PixelRect> changed =
                writer.write_again(PixelOrder::xrgb8888, again.data(), after.width_px);
            std::vector<uint32_t> whole(again.size(), 0);
            ScaledFrameWriter fresh;
            fresh.set_scale(second);
            fresh.set_picture_size(after.width_px, after.height_px);
            fresh.write(screen.frame(), PixelOrder::xrgb8888, whole.data(), after.width_px);
            EXPECT_EQ(again, whole) << int(first) << " then " << int(second);
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_EQ(changed[0].width_px, after.width_px);
            EXPECT_EQ(changed[0].height_px, after.height_px);
        }
}

// Frames of the real screen, drawn by the services, whose unchanged rows the writers skip on
// the screen's word: written one after another they give the pictures of whole rescales, in
// both modes.
TEST(AreaScaling, FramesOfTheScreenRewriteWhatAWholeRescaleWould) {
    HeadlessRun platform;
    run_checked(platform, [] {
        set_screen_mode();
        const Size size{1001, 751};
        for (const ScaleMode mode : {ScaleMode::sharp, ScaleMode::nearest}) {
            std::vector<uint32_t> out(static_cast<size_t>(size.width_px) * size.height_px, 0);
            ScaledFrameWriter writer;
            writer.set_scale(mode);
            writer.set_picture_size(size.width_px, size.height_px);
            // The steps build on each other and their order matters: each draws on what the
            // earlier ones left. The first fills the screen, so the second mode does not depend on
            // what the first mode's pass left behind. One box reaches past the right and bottom
            // edges.
            const std::function<void()> steps[] = {
                [] { fill_box(0, 0, 639, 349, 1); },
                [] { draw_line(10, 20, 300, 40, 5); },
                [] { draw_circle(320, 175, 100.0f, 14); },
                [] { paint(320, 175, 14); },
                [] { clear_screen(); },
                [] { print_line("1500 feet"); },
                [] { fill_box(600, 300, 700, 400, 12); },
                [] { set_colors(7, 9); },
                [] { draw_line(0, 349, 639, 0, 15); },
            };
            for (size_t i = 0; i < std::size(steps); ++i) {
                steps[i]();
                writer.write(current_frame(), PixelOrder::xrgb8888, out.data(), size.width_px);
                std::vector<uint32_t> whole(out.size(), 0);
                // A fresh writer has no earlier frame and cannot skip rows, so it shows what the
                // long-lived writer should have reached.
                ScaledFrameWriter fresh;
                fresh.set_scale(mode);
                fresh.set_picture_size(size.width_px, size.height_px);
                fresh.write(current_frame(), PixelOrder::xrgb8888, whole.data(), size.width_px);
                ASSERT_EQ(out, whole) << "step " << i << ", mode " << int(mode);
            }
        }
    });
}

// Whole runs of the game, each frame written after the one before as a window writes them:
// every picture is the one a whole rescale of the frame gives, at a size larger than the screen
// and one smaller, in both modes, also when the writer misses frames (two of every five here),
// so that what changed since spans several of the screen's changes.
TEST(AreaScaling, WholeRunsWriteEveryFrameAsAWholeRescaleWould) {
    const struct {
        Size size;
        ScaleMode mode;
        bool misses_frames;
    } cases[] = {{{1001, 751}, ScaleMode::sharp, false},
                 {{604, 453}, ScaleMode::sharp, false},
                 {{1001, 751}, ScaleMode::nearest, false},
                 {{1001, 751}, ScaleMode::sharp, true},
                 {{1001, 751}, ScaleMode::nearest, true}};
    for (const auto& c : cases) {
        HeadlessSetup setup;
        setup.keys = {{ms(3000), left_key()},
                      {ms(3500), left_key()},
                      {ms(6000), space_key()},
                      {ms(9000), right_key()}};
        HeadlessRun run(setup);
        const int w = c.size.width_px;
        const int h = c.size.height_px;
        std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
        ScaledFrameWriter writer;
        writer.set_scale(c.mode);
        writer.set_picture_size(w, h);
        int frames = 0;
        int wrong = 0;
        int presented = 0;
        run.platform.on_present = [&](const Frame& frame) {
            // Frames 1 and 3 of each five are dropped: of frames 0 to 9, the writer sees 0, 2, 4,
            // 5, 7 and 9. It thus meets both single changes and two changes at once.
            const int n = presented++ % 5;
            if (c.misses_frames && (n == 1 || n == 3)) return;
            writer.write(frame, PixelOrder::xrgb8888, out.data(), w);
            std::vector<uint32_t> whole(out.size(), 0);
            ScaledFrameWriter fresh;
            fresh.set_scale(c.mode);
            fresh.set_picture_size(w, h);
            fresh.write(frame, PixelOrder::xrgb8888, whole.data(), w);
            ++frames;
            // Only the first mismatch is reported in full, and the rest are just counted, as one
            // wrong pixel tends to persist through later frames. The number given counts written
            // frames, not presented ones.
            if (out != whole && wrong++ == 0) ADD_FAILURE() << "frame " << frames << " at " << w;
        };
        run_program(
            run.platform, [] { play_plummet(nullptr); }, RunSetup{nullptr, &run.script});
        EXPECT_EQ(wrong, 0);
        // Guards against a run that ends early and compares next to nothing. Three of five frames
        // are written when some are missed, so the bound drops from 100 to 60.
        EXPECT_GT(frames, c.misses_frames ? 60 : 100);
    }
}

}  // namespace
