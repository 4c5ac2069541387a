// The window's session on the live platform: the end screen's grace period and keys, the
// outputs of the first run only, watching a run again, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/window_session.h"
#include "app/window_titles.h"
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
    std::vector<LivePlatform::Title> titles;
};

SessionLog run_session(std::vector<LivePlatform::Arrival> arrivals, SessionSetup session,
                       bool has_display = true, int64_t end_screen_present_ns = 0) {
    LivePlatform platform(std::move(arrivals));
    platform.has_display = has_display;
    SessionLog log;
    log.runs.emplace_back();
    bool end_screen_shown = false;
    platform.present_ns = [&] { return end_screen_shown ? end_screen_present_ns : int64_t{0}; };
    platform.on_present = [&](const Frame& frame) {
        end_screen_shown = is_end_screen(frame);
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
    log.titles = platform.titles;
    return log;
}

// When the end screen of a run with no key comes (the same run each time: the clock is fixed).
int64_t end_screen_ns() {
    static const int64_t shown_ns = run_session({}, SessionSetup{}).first_end_screen_ns;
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
    const SessionLog log = run_session({}, SessionSetup{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
    EXPECT_GT(end_screen_ns(), ms(5000));
}

// Keys that come within the grace period were meant for the run that ended; from its end on,
// the keys choose.
TEST(Session, KeysInTheGracePeriodAreNoChoice) {
    const SessionLog log =
        run_session({at_end(ms(10), kSpace), at_end(kGraceNs - 1, kSpace)}, SessionSetup{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
}

TEST(Session, TheGracePeriodEndsAfterHalfASecond) {
    const SessionLog again = run_session({at_end(kGraceNs, kSpace)}, SessionSetup{});
    EXPECT_EQ(again.end_screens, 2);
    EXPECT_EQ(again.runs_played, 2);
    const SessionLog quit = run_session({at_end(kGraceNs, kEscape)}, SessionSetup{});
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.end_screens, 1);
    EXPECT_EQ(quit.display_closes, 1);  // the choice closes the display
}

// The title keeps the jump's through the grace and turns idle the moment it ends, a key in it
// or not: the sign that the keys choose from then on.
TEST(Session, TheTitleTurnsIdleAsTheGraceEnds) {
    for (const std::vector<LivePlatform::Arrival>& keys : {std::vector<LivePlatform::Arrival>{},
                                                           {at_end(ms(10), kSpace)},
                                                           {at_end(kGraceNs - 1, kSpace)}}) {
        const SessionLog log = run_session(keys, SessionSetup{});
        ASSERT_EQ(log.titles.size(), 2u);
        EXPECT_EQ(log.titles[0].at_ns, 0);
        EXPECT_EQ(log.titles[0].text, jump_title());
        EXPECT_EQ(log.titles[1].at_ns, end_screen_ns() + kGraceNs);
        EXPECT_EQ(log.titles[1].text, "plummet");
    }
}

// However long the end screen takes to show (a loaded machine), a key that comes as the title
// turns idle chooses, and one just before does not.
TEST(Session, AKeyFromTheIdleTitleOnChooses) {
    for (const int64_t present_ns : {int64_t{0}, ms(300)}) {
        const SessionLog idle = run_session({}, SessionSetup{}, true, present_ns);
        ASSERT_EQ(idle.titles.size(), 2u);
        EXPECT_EQ(idle.titles[1].at_ns, end_screen_ns() + present_ns + kGraceNs);
        const int64_t turned_ns = idle.titles[1].at_ns;
        const SessionLog before =
            run_session({{turned_ns - 1, kSpace}}, SessionSetup{}, true, present_ns);
        EXPECT_EQ(before.runs_played, 1) << "presenting took " << present_ns << " ns";
        const SessionLog from =
            run_session({{turned_ns, kSpace}}, SessionSetup{}, true, present_ns);
        EXPECT_EQ(from.runs_played, 2) << "presenting took " << present_ns << " ns";
    }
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
                    SessionSetup{});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 1);
    EXPECT_EQ(log.runs_played, 1);
}

TEST(Session, SpaceOrEnterJumpsAgain) {
    for (const KeyInput& choice : {kSpace, key(ScanCode::enter, 13)}) {
        const SessionLog log = run_session({at_end(kGraceNs + ms(10), choice)}, SessionSetup{});
        EXPECT_EQ(log.status, 0);
        EXPECT_EQ(log.end_screens, 2);
        EXPECT_EQ(log.runs_played, 2);
    }
}

// R plays the jump again from its recording: the same frames, and the clock is not read.
TEST(Session, RWatchesTheJumpAgain) {
    TempFolder replays;
    SessionSetup session;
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
        SessionSetup session;
        session.outputs.record = folder / "first.txt";
        session.outputs.capture = folder / "frames";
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
    SessionSetup session;
    session.replay = parse_script("key 300 space\n").script;
    session.outputs.record = folder / "mine.txt";
    session.replays_folder = folder / "replays";
    const SessionLog log = run_session({}, std::move(session));
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.runs_played, 0);
    EXPECT_EQ(read_all(folder / "mine.txt"), "precious");
    EXPECT_EQ(files_in(folder.path / "replays"), 0u);
}

TEST(Session, OnceEndsWithTheFirstRun) {
    SessionSetup session;
    session.once = true;
    const SessionLog log = run_session({at_end(kGraceNs + ms(10), kSpace)}, std::move(session));
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.end_screens, 0);
    EXPECT_EQ(log.runs_played, 1);
}

// A failed capture, a recording that cannot take its first line and a run without a display
// are rules of every front end: run_rules_tests.cpp.

}  // namespace
