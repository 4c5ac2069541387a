#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/capture.h"
#include "game/descent.h"
#include "platform/headless/script.h"
#include "runtime/program.h"
#include "tests/png_file.h"
#include "tests/test_support.h"

namespace {

using Row = std::map<std::string, std::string>;

struct CapturedRun {
    std::filesystem::path folder;
    std::string header;
    std::vector<Row> rows;
    int exit_status = -1;

    int number(size_t row, const std::string& column) const {
        return std::stoi(rows[row].at(column));
    }
    std::vector<size_t> rows_of(const std::string& act) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].at("act") == act) found.push_back(i);
        }
        return found;
    }
};

std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, ','))
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

CapturedRun capture_script(const std::string& script_text) {
    CapturedRun run;
    char folder_template[] = "/tmp/plummet-capture-XXXXXX";
    run.folder = mkdtemp(folder_template);
    ParsedScript script = parse_script(script_text);
    EXPECT_FALSE(script.error.has_value());
    HeadlessPlatform platform(std::move(script.setup));
    {
        FrameCapture capture(run.folder.string());
        run.exit_status = run_program(
            platform, [&capture] { play_plummet(&capture); }, &capture);
        capture.finish();
        EXPECT_EQ(capture.error(), "");
        int png_files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(run.folder)) {
            png_files += entry.path().extension() == ".png";
        }
        EXPECT_EQ(capture.frames_written(), png_files);
    }
    std::ifstream csv(run.folder / "frames.csv");
    std::getline(csv, run.header);
    const std::vector<std::string> columns = split_csv(run.header);
    std::string line;
    while (std::getline(csv, line)) {
        const std::vector<std::string> cells = split_csv(line);
        EXPECT_EQ(cells.size(), columns.size()) << line;
        Row row;
        for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
            row[columns[i]] = cells[i];
        run.rows.push_back(row);
    }
    return run;
}

std::filesystem::path frame_file(const CapturedRun& run, size_t row) {
    char name[16];
    std::snprintf(name, sizeof name, "%06zu.png", row + 1);
    return run.folder / name;
}

enum class Ground : uint8_t { reached, not_reached };

// The descent's altitude when the program ends: 0 after reaching the ground.
int final_altitude(const std::string& script_text) {
    ParsedScript script = parse_script(script_text);
    HeadlessPlatform platform(std::move(script.setup));
    struct Descent final : PlayObserver {
        const DescentState* state = nullptr;
        void descent_frame_starting(const DescentState& s) override { state = &s; }
    } descent;
    int altitude = -1;
    run_headless(
        platform, [&descent] { play_plummet(&descent); },
        [&](const WaitRecord& wait) {
            if (wait.kind == WaitKind::end && descent.state != nullptr)
                altitude = descent.state->altitude;
        });
    return altitude;
}

// Obstacles follow the clock: finds a start time at which the run ends as wanted (cheaply,
// without capture), then captures that run.
CapturedRun capture_until(const std::string& keys, Ground wanted) {
    for (int k = 0; k < 400; ++k) {
        const int hundredths = 4'320'000 + k * 1013;
        char start[64];
        const TimeOfDay t = time_of_day_at(hundredths);
        std::snprintf(start, sizeof start, "start %02d:%02d:%02d.%02d\n", t.hours, t.minutes,
                      t.seconds, t.hundredths);
        const bool reached = final_altitude(start + keys) == 0;
        if (reached == (wanted == Ground::reached)) return capture_script(start + keys);
    }
    ADD_FAILURE() << "no start time gave the wanted run";
    return {};
}

TEST(CaptureTest, KeyDuringTheTitleWaitAndTheTimeline) {
    const CapturedRun run = capture_script("key 300 space\n");
    EXPECT_EQ(run.header, kFramesCsvHeader);
    ASSERT_GT(run.rows.size(), 70u);
    EXPECT_EQ(run.rows[0].at("virtual_ms"), "0.000");
    EXPECT_EQ(run.rows[0].at("act"), "title");
    EXPECT_EQ(run.rows[0].at("wait"), "sleep");
    EXPECT_EQ(run.rows[0].at("count"), "1");
    EXPECT_EQ(run.rows[1].at("virtual_ms"), "300.000");  // the key ended the picture's wait
    for (size_t i = 1; i <= 65; ++i) {
        EXPECT_EQ(run.rows[i].at("act"), "title");
        EXPECT_EQ(run.rows[i].at("count"), "5000");
        EXPECT_EQ(run.rows[i].at("descent_frame"), "");
    }
    EXPECT_EQ(run.rows[66].at("act"), "descent");
    EXPECT_EQ(run.rows[66].at("virtual_ms"), "3550.000");
    EXPECT_EQ(run.number(66, "descent_frame"), 1);
    EXPECT_EQ(run.number(66, "altitude"), 15000);
    EXPECT_EQ(run.number(66, "canopy_open"), 0);  // the key is read after the pause
    EXPECT_EQ(run.number(67, "canopy_open"), 1);
    EXPECT_EQ(run.number(67, "open_timer"), 2);
    EXPECT_EQ(run.rows.back().at("act"), "end");
    EXPECT_EQ(run.rows.back().at("wait"), "end");
    EXPECT_EQ(run.exit_status, 0);

    // The first frame is the title picture on white with the default palette.
    const Png picture = read_png(frame_file(run, 0));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 350);
    EXPECT_EQ(picture.bit_depth, 8);
    EXPECT_EQ(picture.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(picture.palette.size(), 16u);
    EXPECT_EQ(picture.at(5, 340), 15);
    EXPECT_EQ(picture.at(240, 130), 4);
    EXPECT_EQ(picture.rgb(320, 20), 0xFFFF55u);
    EXPECT_EQ(picture.rgb(320, 250), 0x000000u);
    // From the animation on, index 0 shows the bright blue sky.
    const Png sky = read_png(frame_file(run, 1));
    EXPECT_EQ(sky.rgb(600, 300), 0x0000FFu);
    EXPECT_EQ(sky.at(10, 110), 15);  // the aircraft's body
    std::filesystem::remove_all(run.folder);
}

TEST(CaptureTest, SafeLandingEndsWithTheMessage) {
    const CapturedRun run = capture_until("key 300 space\n", Ground::reached);
    ASSERT_EQ(run.number(run.rows_of("descent").back(), "altitude"), 50);
    const std::vector<size_t> landing = run.rows_of("landing");
    ASSERT_EQ(landing.size(), 52u);
    EXPECT_EQ(run.rows[landing[0]].at("count"), "200000");
    for (size_t i = 1; i < landing.size(); ++i)
        EXPECT_EQ(run.rows[landing[i]].at("count"), "3000");
    EXPECT_EQ(run.number(landing[0] - 1, "fall_period"), 4);
    EXPECT_EQ(landing.back() + 2, run.rows.size());
    EXPECT_TRUE(run.rows_of("crash").empty());
    // The last frame: "You survived!" in white on black at the top left.
    const Png last = read_png(frame_file(run, run.rows.size() - 1));
    EXPECT_EQ(last.rgb(600, 300), 0x000000u);
    int white = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 13 * 8; ++x)
            white += last.rgb(x, y) == 0xFFFFFFu;
    }
    EXPECT_GT(white, 100);
    std::filesystem::remove_all(run.folder);
}

TEST(CaptureTest, CollisionFollowsFromTheLastDescentRow) {
    const CapturedRun run = capture_until("", Ground::not_reached);
    const std::vector<size_t> descent = run.rows_of("descent");
    const size_t last = descent.back();
    ASSERT_EQ(run.rows[last + 1].at("act"), "crash");
    EXPECT_EQ(run.rows[last + 1].at("count"), "2");
    // No key: every frame scrolls, so each obstacle moves once more before the test.
    const int jumper_x = run.number(last, "jumper_x");
    bool hit = false;
    for (const char* name : {"obstacle_a", "obstacle_b"}) {
        const std::string n = name;
        if (run.number(last, n + "_active") == 0) continue;
        const int x = run.number(last, n + "_x") + (n == "obstacle_a" ? 40 : -40);
        const int y = run.number(last, n + "_y") - 10;
        hit |= x - 30 <= jumper_x && jumper_x <= x + 30 && y - 30 <= 150 && 150 <= y + 10;
    }
    EXPECT_TRUE(hit);
    const Png red = read_png(frame_file(run, last + 1));
    EXPECT_EQ(red.rgb(320, 175), 0xAA0000u);
    std::filesystem::remove_all(run.folder);
}

TEST(CaptureTest, CutAwayCanopyRisesWithCloudOne) {
    // Space cuts the title short; frame f's pause starts at 3550 + 50 (f - 1) ms.
    const CapturedRun run = capture_script("key 300 space\nkey 3701 c\n");
    const size_t frame_5 = 66 + 4;
    ASSERT_GT(run.rows.size(), frame_5 + 4);
    EXPECT_EQ(run.number(frame_5 - 1, "canopy_cut"), 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.number(frame_5 + i, "canopy_cut"), 1);
        EXPECT_EQ(run.number(frame_5 + i, "cloud_1_y"), 150 - 50 * static_cast<int>(i));
        const Png frame = read_png(frame_file(run, frame_5 + i));
        EXPECT_EQ(frame.at(320, 140 - 50 * static_cast<int>(i)), 15);
    }
    EXPECT_EQ(run.number(frame_5 + 3, "canopy_cut"), 0);
    EXPECT_EQ(run.number(frame_5, "canopies_left"), 1);
    EXPECT_EQ(run.number(frame_5, "fall_period"), 1);
    std::filesystem::remove_all(run.folder);
}

}  // namespace
