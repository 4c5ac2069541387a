/*
 * Runs the game on scripts, writes PNG captures and a GIF of the same run, reads the GIF back
 * through giflib and compares the two pixel by pixel. export_run makes both outputs and returns
 * the decoded GIF with the frames' start times; the whole-run test then paints the images onto a
 * canvas in order, since later ones hold only what changed. A second parametrised test feeds
 * hand-made waits straight to the exporter to check how times become delays. Two plain tests cover
 * output that cannot be opened or written.
 */
#include "app/gif_export.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/capture.h"
#include "app/observers.h"
#include "game/descent.h"
#include "runtime/program.h"
#include "script/script.h"
#include "tests/checked_run.h"
#include "tests/png_file.h"

namespace {

constexpr int kPixels = kScreenWidthPx * kScreenHeightPx;
// GIF delays count hundredths of a second, while the run's times are nanoseconds.
constexpr int64_t kNsPerCs = 10'000'000;

// One decoded image, copied out of giflib's memory. The -1 defaults survive when an image has no
// graphics control block, and neither passes the tests' checks, so a missing block shows up as a
// failure.
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    int delay_cs = -1;
    int disposal = -1;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<uint32_t> colours;  // the local table, else the global one, as 0xRRGGBB
    bool local_colours = false;
    std::vector<uint8_t> indices;
};

struct DecodedGif {
    bool ok = false;
    std::string signature;
    int width = 0, height = 0;
    bool loops_forever = false;
    std::vector<GifImage> images;
};

// Packs each entry as 0xRRGGBB, so red 0x12, green 0x34, blue 0x56 becomes 0x123456. A null map,
// giflib's sign for an absent table, gives an empty list.
std::vector<uint32_t> colours_of(const ColorMapObject* map) {
    std::vector<uint32_t> colours;
    for (int i = 0; map != nullptr && i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        colours.push_back(c.Red << 16 | c.Green << 8 | c.Blue);
    }
    return colours;
}

// The whole file through giflib's decoder.
DecodedGif decode_gif(const std::filesystem::path& path) {
    DecodedGif decoded;
    std::ifstream file(path, std::ios::binary);
    // Read from the raw file, apart from giflib, and so filled in even when decoding fails. Bytes
    // that a short file lacks stay zero.
    char signature[6] = {};
    file.read(signature, sizeof signature);
    decoded.signature.assign(signature, sizeof signature);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return decoded;
    if (DGifSlurp(gif) == GIF_OK) {
        decoded.ok = true;
        decoded.width = gif->SWidth;
        decoded.height = gif->SHeight;
        const std::vector<uint32_t> global = colours_of(gif->SColorMap);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& saved = gif->SavedImages[i];
            GifImage image;
            image.left = saved.ImageDesc.Left;
            image.top = saved.ImageDesc.Top;
            image.width = saved.ImageDesc.Width;
            image.height = saved.ImageDesc.Height;
            // A null ColorMap means that the image draws with the global table, which is then
            // copied in, so later code need not care where the colours came from.
            image.local_colours = saved.ImageDesc.ColorMap != nullptr;
            image.colours = image.local_colours ? colours_of(saved.ImageDesc.ColorMap) : global;
            // RasterBits holds one index per pixel, row after row. The copy is needed because
            // closing the file below frees giflib's images.
            image.indices.assign(
                saved.RasterBits,
                saved.RasterBits + static_cast<size_t>(image.width) * image.height);
            GraphicsControlBlock control{};
            if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
                image.delay_cs = control.DelayTime;
                image.disposal = control.DisposalMode;
                image.transparent = control.TransparentColor;
            }
            // The loop extension: "NETSCAPE2.0", then the sub-block 1 and a 16-bit count.
            for (int b = 0; b + 1 < saved.ExtensionBlockCount; ++b) {
                // giflib keeps the sub-blocks of one extension as consecutive entries, so the name
                // and its data are looked for as a pair, and the loop stops one short of the end.
                const ExtensionBlock& id = saved.ExtensionBlocks[b];
                const ExtensionBlock& data = saved.ExtensionBlocks[b + 1];
                if (id.Function == APPLICATION_EXT_FUNC_CODE && id.ByteCount == 11 &&
                    std::memcmp(id.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                    data.Bytes[0] == 1) {
                    // The count is stored low byte first, and zero in both bytes means repeating
                    // without end.
                    decoded.loops_forever = data.Bytes[1] == 0 && data.Bytes[2] == 0;
                }
            }
            decoded.images.push_back(std::move(image));
        }
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// What one run left behind. Frames count from 0 here, while the PNG files count from 1: frame 0 is
// 000001.png. The folder has to stay on disk while frame_png is in use, because it reads each
// picture on demand.
struct ExportedRun {
    std::filesystem::path folder;
    std::vector<int64_t> frame_times_ns;  // each shown frame's start
    int frames_captured = 0;
    int images_written = 0;
    DecodedGif gif;

    Png frame_png(int frame) const {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", frame + 1);
        return read_png(folder / name);
    }
};

// Runs the script with both the capture and the GIF export, as --capture with --gif does; the
// test fails unless the program ends normally.
ExportedRun export_run(const std::string& script_text) {
    ExportedRun run;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder_template[] = "/tmp/plummet-gif-XXXXXX";
    run.folder = mkdtemp(folder_template);
    ParsedScript script = parse_script(script_text);
    EXPECT_FALSE(script.error.has_value());
    HeadlessRun platform;
    platform.script = std::move(script.script);
    const std::filesystem::path gif_path = run.folder / "run.gif";
    {
        // The inner block ends the life of both writers before the GIF is decoded, so their counts
        // are copied out within it.
        FrameCapture capture(run.folder.string());
        GifExport gif(gif_path.string());
        EXPECT_EQ(gif.error(), "");
        Observers observers;
        observers.add(static_cast<RunObserver*>(&capture));
        observers.add(&gif);
        const CheckedRun checked = run_checked(
            platform, [&capture] { play_plummet(&capture); }, ExpectedEnd::program_ends, {},
            &observers);
        for (const WaitRecord& wait : checked.waits)
            run.frame_times_ns.push_back(wait.time_ns);
        // finish comes before the errors are read, since a failed write may be reported only then.
        capture.finish();
        gif.finish();
        EXPECT_EQ(capture.error(), "");
        EXPECT_EQ(gif.error(), "");
        run.frames_captured = capture.frames_written();
        run.images_written = gif.images_written();
    }
    run.gif = decode_gif(gif_path);
    return run;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct RunCase {
    const char* name;
    std::string script;
    // Captured frames (counted from 0) that are replaced within their first hundredth.
    std::vector<int> unseen_frames;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class GifOfWholeRun : public testing::TestWithParam<RunCase> {};

// Every image of the GIF, laid over the ones before it as a viewer does, shows exactly the
// captured frame; each image is the smallest rectangle of what changed; the delays add up to
// the run's time to half a hundredth at every frame, and the last frame stays 3 s.
TEST_P(GifOfWholeRun, ImagesAreTheCapturedFramesForTheirTime) {
    const RunCase& c = GetParam();
    const ExportedRun run = export_run(c.script);
    const DecodedGif& gif = run.gif;
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.signature, "GIF89a");
    EXPECT_EQ(gif.width, kScreenWidthPx);
    EXPECT_EQ(gif.height, kScreenHeightPx);
    EXPECT_TRUE(gif.loops_forever);

    // Maps an image's position in the GIF to its captured frame. With frame 0 unseen and three
    // frames captured it is {1, 2}, so image 0 is compared with frame 1, that is 000002.png.
    std::vector<int> shown;
    for (int i = 0; i < run.frames_captured; ++i) {
        if (std::find(c.unseen_frames.begin(), c.unseen_frames.end(), i) == c.unseen_frames.end())
            shown.push_back(i);
    }
    // This and the next check must stop the test, because the loop below indexes both lists by
    // image number.
    ASSERT_EQ(static_cast<int>(run.frame_times_ns.size()), run.frames_captured);
    ASSERT_EQ(gif.images.size(), shown.size());
    EXPECT_EQ(run.images_written, static_cast<int>(shown.size()));
    const GifImage& first = gif.images.front();
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.width, kScreenWidthPx);
    EXPECT_EQ(first.height, kScreenHeightPx);

    std::vector<uint32_t> canvas(kPixels, 0);
    int64_t elapsed_cs = 0;
    int local_tables = 0;
    for (size_t k = 0; k < gif.images.size(); ++k) {
        const GifImage& image = gif.images[k];
        SCOPED_TRACE("image " + std::to_string(k) + " (frame " + std::to_string(shown[k] + 1) +
                     ")");
        // These two settings make plain painting over the canvas correct: pixels stay after their
        // time is up, and no index lets the picture beneath show through.
        ASSERT_EQ(image.disposal, DISPOSE_DO_NOT);
        ASSERT_EQ(image.transparent, NO_TRANSPARENT_COLOR);
        ASSERT_EQ(image.colours.size(), 16u);
        ASSERT_GE(image.left, 0);
        ASSERT_GE(image.top, 0);
        ASSERT_LE(image.left + image.width, kScreenWidthPx);
        ASSERT_LE(image.top + image.height, kScreenHeightPx);
        local_tables += image.local_colours;

        // Lay the image over the canvas, noting the changed pixels on its edges.
        bool top_changed = false, bottom_changed = false, left_changed = false,
             right_changed = false;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t index = image.indices[y * image.width + x];
                ASSERT_LT(index, 16);
                // For an image at left 10, top 2, the pixel x 3, y 1 lands in row 3, column 13 of
                // the screen.
                uint32_t& pixel = canvas[(image.top + y) * kScreenWidthPx + image.left + x];
                // Colours are compared, not indices, so a pixel whose index stays the same still
                // counts as changed when the palette gives it another colour.
                if (pixel == image.colours[index]) continue;
                pixel = image.colours[index];
                top_changed |= y == 0;
                bottom_changed |= y == image.height - 1;
                left_changed |= x == 0;
                right_changed |= x == image.width - 1;
            }
        }
        // A change confined to the inside leaves all four false, but such a rectangle is at least
        // 3 by 3 and so fails the one-pixel check below.
        const bool any_changed = top_changed || bottom_changed || left_changed || right_changed;
        if (k == 0) {
            // The first image is the whole screen.
        } else if (!any_changed) {
            EXPECT_EQ(image.width * image.height, 1) << "an unchanged frame takes one pixel";
        } else {
            EXPECT_TRUE(top_changed && bottom_changed && left_changed && right_changed)
                << "rectangle " << image.width << "x" << image.height << "+" << image.left << "+"
                << image.top << " is larger than what changed";
        }

        const Png png = run.frame_png(shown[k]);
        ASSERT_EQ(png.width, kScreenWidthPx);
        int differing = 0;
        for (int i = 0; i < kPixels; ++i)
            differing += canvas[i] != png.palette[png.pixels[i]];
        // The whole screen is compared, so a change left outside the rectangle is caught too. The
        // test stops here because a wrong pixel could stay on the canvas and spoil later
        // comparisons.
        ASSERT_EQ(differing, 0);

        ASSERT_GE(image.delay_cs, 1) << "a viewer shows an image of no delay for 10 cs";
        elapsed_cs += image.delay_cs;
        if (k + 1 < gif.images.size()) {
            const int64_t shown_until_ns = run.frame_times_ns[shown[k + 1]];
            // The sum so far is compared, not the single delay, so rounding cannot pile up
            // unnoticed. A next frame at 14 ms against a sum of 1 cs is 4 ms off, within the 5 ms
            // allowed.
            EXPECT_LE(std::abs(elapsed_cs * kNsPerCs - shown_until_ns), kNsPerCs / 2);
        } else {
            EXPECT_EQ(image.delay_cs, 300);
        }
    }
    // The palette changes in every run (the sky turns blue): that image brings its own table.
    EXPECT_GT(local_tables, 0);
    std::filesystem::remove_all(run.folder);
}

INSTANTIATE_TEST_SUITE_P(
    GifExport, GifOfWholeRun,
    testing::Values(
        RunCase{"SafeJumpOfTheReadme", read_text(PLUMMET_SOURCE_DIR "/docs/pictures/demo.txt"), {}},
        RunCase{"CrashAfterAFloodAcrossMidnight",
                read_text(PLUMMET_SOURCE_DIR "/tests/scripts/flood_across_midnight.txt"),
                {}},
        // The title picture's wait cut short at 4 ms: shown for less than half a hundredth.
        RunCase{"TitleCutAt4ms", "key 4 space\n", {0}},
        // ... at 5 ms: half a hundredth, which rounds to one.
        RunCase{"TitleCutAt5ms", "key 5 space\n", {}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The n-th delay belongs to the n-th image in the file, not to the n-th wait: a wait may give no
// image, or more than one.
struct TimingCase {
    const char* name;
    std::vector<int64_t> wait_times_ns;  // the last is the program's end
    std::vector<int> delays_cs;
};

void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << c.name;
}

class GifTiming : public testing::TestWithParam<TimingCase> {};

// A wait that shows a black screen.
WaitStart black_wait(WaitKind kind, int64_t time_ns) {
    // Static because the returned wait is given a pointer to these pixels, which must outlive the
    // call.
    static const std::vector<ColorIndex> kBlack(kScreenWidthPx * kScreenHeightPx);
    return {kind, 0, time_ns, Frame{kBlack.data(), {}}};
}

// The delays from the waits' times alone (every frame the same picture).
TEST_P(GifTiming, DelaysCarryTheRounding) {
    const TimingCase& c = GetParam();
    char folder_template[] = "/tmp/plummet-gif-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folder_template);
    const std::filesystem::path path = folder / "timing.gif";
    {
        GifExport gif(path.string());
        for (size_t i = 0; i < c.wait_times_ns.size(); ++i) {
            const bool end = i + 1 == c.wait_times_ns.size();
            gif.wait_started(black_wait(end ? WaitKind::end : WaitKind::pause, c.wait_times_ns[i]));
        }
        gif.finish();
        EXPECT_EQ(gif.error(), "");
    }
    const DecodedGif decoded = decode_gif(path);
    ASSERT_TRUE(decoded.ok);
    std::vector<int> delays;
    for (const GifImage& image : decoded.images)
        delays.push_back(image.delay_cs);
    EXPECT_EQ(delays, c.delays_cs);
    std::filesystem::remove_all(folder);
}

// The delays are differences of rounded times. In the second case 0, 4, 50 and 54.999999 ms round
// to 0, 0, 5 and 5 cs: the first and third frames last 0 cs and are dropped, the second lasts 5.
// In the third, 700 s is 70,000 cs, split into 65535, the largest 16-bit delay, and 4465.
INSTANTIATE_TEST_SUITE_P(
    GifExport, GifTiming,
    testing::Values(
        // Boundaries at 0, 1.4, 2.8, 4.2 and 5.6 cs round to 0, 1, 3, 4 and 6.
        TimingCase{"CarriedRounding", {0, ms(14), ms(28), ms(42), ms(56)}, {1, 2, 1, 2, 300}},
        // Replaced within the hundredth it began in: at 4 ms, and at 54.999999 ms after 50 ms.
        TimingCase{"UnseenFramesLeftOut", {0, ms(4), ms(50), ms(55) - 1}, {5, 300}},
        // 700 s is more than one image's 655.35 s: unchanged images carry the rest.
        TimingCase{"LongerThanOneDelay", {0, ms(700'000)}, {65535, 4465, 300}}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST(GifExport, FileThatCannotBeMadeIsReportedAtOnce) {
    const GifExport gif("/nonexistent-folder/run.gif");
    EXPECT_EQ(gif.error(),
              "cannot write GIF '/nonexistent-folder/run.gif': No such file or directory");
}

TEST(GifExport, WriteErrorIsReportedAtTheEnd) {
    // On Linux this device opens normally but writes to it fail for want of space, so the error
    // can arise only after the constructor has succeeded.
    GifExport gif("/dev/full");
    ASSERT_EQ(gif.error(), "");
    gif.wait_started(black_wait(WaitKind::pause, 0));
    gif.wait_started(black_wait(WaitKind::end, ms(100)));
    gif.finish();
    EXPECT_EQ(gif.error(), "cannot write GIF '/dev/full': No space left on device");
    // The exporter must not delete or replace the path after a failed write: here it is a device
    // and not a file of its own.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
