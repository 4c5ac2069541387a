// Frame capture of whole runs: frames.csv against the timeline and the descent's state as the
// program itself shows them through its observers, and the PNG frames.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/capture.h"
#include "game/descent.h"
#include "runtime/program.h"
#include "script/script.h"
#include "tests/checked_run.h"
#include "tests/png_file.h"

namespace {

using Row = std::map<std::string, std::string>;

struct CapturedRun {
    std::string script;  // the script the run followed
    std::filesystem::path folder;
    std::string header;
    std::vector<Row> rows;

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

// Runs the script with capture; the test fails unless the program ends normally.
CapturedRun capture_script(const std::string& script_text) {
    CapturedRun run;
    run.script = script_text;
    char folder_template[] = "/tmp/plummet-capture-XXXXXX";
    run.folder = mkdtemp(folder_template);
    ParsedScript script = parse_script(script_text);
    EXPECT_FALSE(script.error.has_value());
    HeadlessRun platform;
    platform.script = std::move(script.script);
    {
        FrameCapture capture(run.folder.string());
        run_checked(
            platform, [&capture] { play_plummet(&capture); }, ExpectedEnd::program_ends, {},
            &capture);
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

// What the program itself shows of a run without capture, through its observers.
struct FollowedRun {
    std::vector<Act> acts;                // in the order they began
    std::vector<DescentState> at_pauses;  // the descent's state at each frame's pause
    std::vector<int64_t> pause_times_ns;  // when each of those pauses began
    int final_altitude = -1;              // where the descent ended: 0 on the ground
};

FollowedRun follow_script(const std::string& script_text) {
    ParsedScript script = parse_script(script_text);
    EXPECT_FALSE(script.error.has_value());
    HeadlessRun platform;
    platform.script = std::move(script.script);
    FollowedRun run;
    struct Follower final : PlayObserver {
        explicit Follower(FollowedRun& run) : run(run) {}
        void act_started(Act act) override { run.acts.push_back(act); }
        void descent_frame_starting(const DescentState& s) override { state = &s; }
        FollowedRun& run;
        const DescentState* state = nullptr;
    } follower(run);
    run_checked(
        platform, [&follower] { play_plummet(&follower); }, ExpectedEnd::program_ends,
        [&](const WaitRecord& wait) {
            // At the end the game has unwound and its state is gone; the crash's or the
            // landing's waits before it see the altitude the descent ended at.
            if (follower.state == nullptr || wait.kind == WaitKind::end) return;
            run.final_altitude = follower.state->altitude;
            if (run.acts.back() == Act::descent) {
                run.at_pauses.push_back(*follower.state);
                run.pause_times_ns.push_back(wait.time_ns);
            }
        });
    return run;
}

// The state columns of frames.csv with the state's values.
std::vector<std::pair<std::string, int>> state_columns(const DescentState& s) {
    return {{"altitude", s.altitude},
            {"jumper_x", s.jumper_x},
            {"fall_period", s.fall_period},
            {"frame_count", s.frame_count},
            {"canopies_left", s.canopies_left},
            {"canopy_open", s.canopy_open},
            {"open_timer", s.open_timer},
            {"canopy_cut", s.canopy_cut},
            {"cloud_1_left_x", s.cloud_1.left_x},
            {"cloud_1_y", s.cloud_1.y},
            {"cloud_2_left_x", s.cloud_2.left_x},
            {"cloud_2_y", s.cloud_2.y},
            {"obstacle_a_x", s.obstacle_a.x},
            {"obstacle_a_y", s.obstacle_a.y},
            {"obstacle_a_active", s.obstacle_a.active},
            {"obstacle_b_x", s.obstacle_b.x},
            {"obstacle_b_y", s.obstacle_b.y},
            {"obstacle_b_active", s.obstacle_b.active}};
}

enum class Ground : uint8_t { reached, not_reached };

// Obstacles follow the clock: finds a start time at which the run ends as wanted (cheaply,
// without capture), then captures that run.
CapturedRun capture_until(const std::string& keys, Ground wanted) {
    for (int k = 0; k < 400; ++k) {
        const int hundredths = 4'320'000 + k * 1013;
        char start[64];
        const TimeOfDay t = time_of_day_at(hundredths);
        std::snprintf(start, sizeof start, "start %02d:%02d:%02d.%02d\n", t.hours, t.minutes,
                      t.seconds, t.hundredths);
        const bool reached = follow_script(start + keys).final_altitude == 0;
        if (reached == (wanted == Ground::reached)) return capture_script(start + keys);
    }
    ADD_FAILURE() << "no start time gave the wanted run";
    return {};
}

TEST(Capture, KeyDuringTheTitleWaitAndTheTimeline) {
    const CapturedRun run = capture_script("key 300 space\n");
    EXPECT_EQ(run.header,
              "frame,virtual_ms,act,wait,count,descent_frame,altitude,jumper_x,fall_period,"
              "frame_count,canopies_left,canopy_open,open_timer,canopy_cut,cloud_1_left_x,"
              "cloud_1_y,cloud_2_left_x,cloud_2_y,obstacle_a_x,obstacle_a_y,obstacle_a_active,"
              "obstacle_b_x,obstacle_b_y,obstacle_b_active");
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

TEST(Capture, SafeLandingEndsWithTheMessage) {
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

TEST(Capture, DescentRowsHoldTheProgramsStateUpToACollision) {
    const CapturedRun run = capture_until("", Ground::not_reached);
    // The same run followed through the program's observers: it ended in the crash act while
    // above the ground, so an obstacle hit the jumper.
    const FollowedRun program = follow_script(run.script);
    EXPECT_EQ(program.acts, (std::vector<Act>{Act::title, Act::descent, Act::crash}));
    EXPECT_GT(program.final_altitude, 0);
    const std::vector<size_t> descent = run.rows_of("descent");
    ASSERT_EQ(descent.size(), program.at_pauses.size());
    for (size_t f = 0; f < descent.size(); ++f) {
        const size_t row = descent[f];
        SCOPED_TRACE("descent frame " + std::to_string(f + 1));
        ASSERT_EQ(row, descent.front() + f);  // one row a frame, with nothing between
        EXPECT_EQ(run.number(row, "descent_frame"), static_cast<int>(f + 1));
        const int64_t us = program.pause_times_ns[f] / 1000;
        char virtual_ms[32];
        std::snprintf(virtual_ms, sizeof virtual_ms, "%lld.%03lld",
                      static_cast<long long>(us / 1000), static_cast<long long>(us % 1000));
        EXPECT_EQ(run.rows[row].at("virtual_ms"), virtual_ms);
        for (const auto& [column, value] : state_columns(program.at_pauses[f]))
            ASSERT_EQ(run.number(row, column), value) << column;
    }
    const size_t last = descent.back();
    ASSERT_EQ(run.rows[last + 1].at("act"), "crash");
    EXPECT_EQ(run.rows[last + 1].at("wait"), "sleep");
    EXPECT_EQ(run.rows[last + 1].at("count"), "2");
    EXPECT_EQ(run.rows[last + 2].at("act"), "end");
    EXPECT_EQ(last + 3, run.rows.size());
    const Png red = read_png(frame_file(run, last + 1));
    EXPECT_EQ(red.rgb(320, 175), 0xAA0000u);
    std::filesystem::remove_all(run.folder);
}

TEST(Capture, CutAwayCanopyRisesWithCloudOne) {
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
