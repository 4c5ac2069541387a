// The window's session on the live platform: the end screen's grace period and keys, the
// outputs of the first run only, watching a run again, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/front_end.h"
#include "script/script.h"
#include "tests/live_platform.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The end screen is the one picture whose colour 1 is white (the game's is blue).
bool is_end_screen(const Frame& frame) {
    return frame.rgb[1] == 0xFFFFFF;
}

uint64_t hash_of(const Frame& frame) {
    uint64_t hash = 1469598103934665603u;
    for (int p = 0; p < kScreenWidthPx * kScreenHeightPx; ++p)
        hash = (hash ^ frame.pixels[p]) * 1099511628211u;
    for (uint32_t rgb : frame.rgb)
        hash = (hash ^ rgb) * 1099511628211u;
    return hash;
}

// What a session showed and did.
struct SessionLog {
    int status = -1;
    std::string errors;
    int end_screens = 0;
    int runs_played = 0;  // runs that read the clock: the player's, not those watched
    int64_t first_end_screen_ns = -1;
    std::vector<std::vector<uint64_t>> runs;  // the frames of each run, by their hashes
    int display_closes = 0;
    int presents = 0;
};

SessionLog run_session(std::vector<LivePlatform::Arrival> arrivals, WindowSession session,
                       bool has_display = true) {
    LivePlatform platform(std::move(arrivals));
    platform.has_display = has_display;
    SessionLog log;
    log.runs.emplace_back();
    platform.on_present = [&](const Frame& frame) {
        if (!is_end_screen(frame)) {
            log.runs.back().push_back(hash_of(frame));
            return;
        }
        if (log.end_screens++ == 0) log.first_end_screen_ns = platform.now_ns();
        log.runs.emplace_back();
    };
    testing::internal::CaptureStderr();
    log.status = run_window_session(platform, std::move(session));
    log.errors = testing::internal::GetCapturedStderr();
    if (log.runs.back().empty()) log.runs.pop_back();
    log.runs_played = platform.time_of_day_reads;
    log.display_closes = platform.display_closes;
    log.presents = platform.presents;
    return log;
}

// When the end screen of a run with no key comes (the same run each time: the clock is fixed).
int64_t end_screen_ns() {
    static const int64_t shown_ns = run_session({}, WindowSession{}).first_end_screen_ns;
    return shown_ns;
}

LivePlatform::Arrival at_end(int64_t after_ns, KeyInput key) {
    return {end_screen_ns() + after_ns, key};
}

KeyInput key(ScanCode code, uint8_t typed = 0, uint8_t modifiers = 0) {
    return key_input(code, typed, modifiers);
}

// Half a second after the end screen is shown, the keys choose.
constexpr int64_t kGraceNs = 500'000'000;

const KeyInput kSpace = key(ScanCode::space, ' ');
const KeyInput kEscape = key(ScanCode::escape, 27);
const KeyInput kCut = key(ScanCode::c, 'c');  // a key of the game's that moves no replay

size_t files_in(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

TEST(Session, WithoutAKeyTheEndScreenWaitsAndAQuitEndsIt) {
    const SessionLog log = run_session({}, WindowSession{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
    EXPECT_GT(end_screen_ns(), ms(5000));
}

// Keys that come within the grace period were meant for the run that ended; from its end on,
// the keys choose.
TEST(Session, KeysInTheGracePeriodAreNoChoice) {
    const SessionLog log =
        run_session({at_end(ms(10), kSpace), at_end(kGraceNs - 1, kSpace)}, WindowSession{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
}

TEST(Session, TheGracePeriodEndsAfterHalfASecond) {
    const SessionLog again = run_session({at_end(kGraceNs, kSpace)}, WindowSession{});
    EXPECT_EQ(again.end_screens, 2);
    EXPECT_EQ(again.runs_played, 2);
    const SessionLog quit = run_session({at_end(kGraceNs, kEscape)}, WindowSession{});
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.end_screens, 1);
    EXPECT_EQ(quit.display_closes, 1);  // the choice closes the display
}

// With Alt or Ctrl a key is none of the choices (Alt+Enter is full screen); nor is any other key.
TEST(Session, TheEndScreensKeysAloneChoose) {
    const int64_t after = kGraceNs + ms(10);
    const SessionLog log =
        run_session({at_end(after, key(ScanCode::space, ' ', kModAlt)),
                     at_end(after + ms(1), key(ScanCode::enter, 13, kModCtrl)),
                     at_end(after + ms(2), key(ScanCode::r, 'r', kModAlt)),
                     at_end(after + ms(3), key(ScanCode::escape, 27, kModCtrl)),
                     at_end(after + ms(4), key(ScanCode::x, 'x')),
                     at_end(after + ms(5), key(ScanCode::left)), at_end(after + ms(100), kEscape)},
                    WindowSession{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
}

TEST(Session, SpaceOrEnterJumpsAgain) {
    for (const KeyInput& choice : {kSpace, key(ScanCode::enter, 13)}) {
        const SessionLog log = run_session({at_end(kGraceNs + ms(10), choice)}, WindowSession{});
        EXPECT_EQ(log.status, 0);
        EXPECT_EQ(log.end_screens, 2);
        EXPECT_EQ(log.runs_played, 2);
    }
}

// R plays the jump again from its recording: the same frames, and the clock is not read.
TEST(Session, RWatchesTheJumpAgain) {
    TempFolder replays;
    WindowSession session;
    session.replays_folder = replays.path.string();
    const SessionLog log =
        run_session({at_end(kGraceNs + ms(10), key(ScanCode::r, 'r')), at_end(ms(3000), kCut)},
                    std::move(session));
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 2);
    EXPECT_EQ(log.runs_played, 1);
    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(log.runs[0], log.runs[1]);    // the c in the watched run does not reach its game
    EXPECT_EQ(files_in(replays.path), 1u);  // a jump watched is not kept again
}

// --record and --capture are the first run's: the second (a jump with a key of its own) and a
// jump watched again write to neither.
TEST(Session, TheFirstRunAloneIsRecordedAndCaptured) {
    for (const ScanCode choice : {ScanCode::space, ScanCode::r}) {
        TempFolder folder;
        WindowSession session;
        session.record_path = folder / "first.txt";
        session.capture_folder = folder / "frames";
        session.replays_folder = folder / "replays";
        fs::create_directory(folder.path / "replays");
        const SessionLog log =
            run_session({at_end(kGraceNs + ms(10), key(choice, ' ')), at_end(ms(3000), kCut)},
                        std::move(session));
        EXPECT_EQ(log.status, 0) << log.errors;
        EXPECT_EQ(log.end_screens, 2);
        EXPECT_EQ(script_lines_of(read_all(folder / "first.txt")), "start 12:00:00.00\n");
        ASSERT_FALSE(log.runs.empty());
        // Every frame the first run showed, its last included, and frames.csv.
        EXPECT_EQ(files_in(folder.path / "frames"), log.runs[0].size() + 1);
    }
}

// A replay watched is no jump of the player's: neither --record nor the replays folder gets it.
TEST(Session, AReplayWatchedIsNotRecorded) {
    TempFolder folder;
    write_all(folder / "mine.txt", "precious");
    fs::create_directory(folder.path / "replays");
    WindowSession session;
    session.replay = parse_script("key 300 space\n").script;
    session.record_path = folder / "mine.txt";
    session.replays_folder = folder / "replays";
    const SessionLog log = run_session({}, std::move(session));
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.runs_played, 0);
    EXPECT_EQ(read_all(folder / "mine.txt"), "precious");
    EXPECT_EQ(files_in(folder.path / "replays"), 0u);
}

TEST(Session, OnceEndsWithTheFirstRun) {
    WindowSession session;
    session.once = true;
    const SessionLog log = run_session({at_end(kGraceNs + ms(10), kSpace)}, std::move(session));
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 0);
    EXPECT_EQ(log.runs_played, 1);
}

#ifndef _WIN32  // Windows has no full device
// A recording that cannot take its first line ends the session before the run shows a frame.
TEST(Session, ARecordingThatCannotBeWrittenEndsItAtOnceWithStatus2) {
    TempFolder replays;
    WindowSession session;
    session.record_path = "/dev/full";
    session.replays_folder = replays.path.string();
    const SessionLog log = run_session({}, std::move(session));
    EXPECT_EQ(log.status, kExitUsage);
    EXPECT_EQ(log.presents, 0);
    EXPECT_EQ(log.errors, "plummet: cannot write recording '/dev/full': No space left on device\n");
    EXPECT_EQ(files_in(replays.path), 0u);
}
#endif

// A capture that fails leaves nothing of itself and makes the session's status 2, after the
// jump was played to its end.
TEST(Session, ACaptureThatFailsGivesStatus2AtTheEnd) {
    TempFolder folder;
    fs::create_directory(folder.path / "frames");
    write_all(folder / "frames/000005.png", "not the capture's");
    WindowSession session;
    session.capture_folder = folder / "frames";
    const SessionLog log = run_session({at_end(kGraceNs, kEscape)}, std::move(session));
    EXPECT_EQ(log.status, kExitUsage);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_NE(log.errors.find("holds the frames of another run"), std::string::npos) << log.errors;
    EXPECT_EQ(files_in(folder.path / "frames"), 1u);
}

// No display: the fatal error report's status, and no file is touched.
TEST(Session, NoDisplayTouchesNoFile) {
    TempFolder folder;
    write_all(folder / "diary.txt", "precious");
    fs::create_directory(folder.path / "replays");
    WindowSession session;
    session.record_path = folder / "diary.txt";
    session.capture_folder = folder / "frames";
    session.replays_folder = folder / "replays";
    testing::internal::CaptureStdout();  // the report
    const SessionLog log = run_session({}, std::move(session), false);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.status, 1);
    EXPECT_NE(report.find("Illegal function call"), std::string::npos) << report;
    EXPECT_EQ(read_all(folder / "diary.txt"), "precious");
    EXPECT_EQ(files_in(folder.path), 2u);  // diary.txt and replays
    EXPECT_EQ(files_in(folder.path / "replays"), 0u);
}

}  // namespace
