// The front end's pieces: the end screen's picture, the recording written line by line, and the
// replays folder's names and pruning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/end_screen.h"
#include "app/recording.h"
#include "app/replays.h"
#include "game/descent.h"
#include "runtime/program.h"
#include "script/script.h"
#include "tests/temp_folder.h"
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

TEST(Recording, EveryLineIsInTheFileAsItIsTaken) {
    TempFolder folder;
    const std::filesystem::path path = folder.path / "run.txt";
    Recording recording;
    recording.add_file(std::fopen(path.string().c_str(), "wb"), path.string());
    recording.run_started({7, 5, 0, 3});
    EXPECT_EQ(read_all(path), "start 07:05:00.03\n");
    recording.key_taken({4'338'512'731, key_input(ScanCode::space, ' ')});
    EXPECT_EQ(read_all(path), "start 07:05:00.03\nkey 4338.512731 space\n");
    // A file added later gets what was recorded before it.
    const std::filesystem::path later = folder.path / "later.txt";
    recording.add_file(std::fopen(later.string().c_str(), "wb"), later.string());
    recording.key_taken({5'000'000'000, key_input(ScanCode::q, 'a', kModAlt)});
    recording.finish();
    const std::string whole = "start 07:05:00.03\nkey 4338.512731 space\nkey 5000 alt+q\n";
    EXPECT_EQ(read_all(path), whole);
    EXPECT_EQ(read_all(later), whole);
    EXPECT_EQ(recording.error(), "");
    EXPECT_EQ(recording.script().keys.size(), 2u);
    EXPECT_EQ(hundredths_of_day(recording.script().start_time), hundredths_of_day({7, 5, 0, 3}));
}

#ifndef _WIN32  // Windows has no full device
TEST(Recording, AFileThatCannotTakeALineIsReported) {
    Recording recording;
    recording.add_file(std::fopen("/dev/full", "w"), "/dev/full");
    recording.run_started({12, 0, 0, 0});
    recording.finish();
    EXPECT_NE(recording.error().find("cannot write recording '/dev/full'"), std::string::npos)
        << recording.error();
}

// The folder of the XDG base directories; Windows takes %LOCALAPPDATA%.
TEST(Replays, TheFolderFollowsXdgDataHomeAndIsPrivate) {
    TempFolder folder;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string old = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", (folder.path / "data").c_str(), 1);
    std::string error;
    const std::string replays = replays_folder(error);
    EXPECT_EQ(replays, (folder.path / "data/plummet/replays").string()) << error;
    struct stat info {};
    ASSERT_EQ(stat(replays.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A relative XDG_DATA_HOME is not used: HOME's default is.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    const char* home = std::getenv("HOME");
    const std::string home_before = home != nullptr ? home : "";
    setenv("HOME", folder.path.c_str(), 1);
    EXPECT_EQ(replays_folder(error), (folder.path / ".local/share/plummet/replays").string());
    // A file where the folder should be is an error, and nothing is made.
    setenv("XDG_DATA_HOME", (folder.path / "file").c_str(), 1);
    std::ofstream(folder.path / "file") << "x";
    EXPECT_EQ(replays_folder(error), "");
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
    setenv("HOME", home_before.c_str(), 1);
    if (saved != nullptr) {
        setenv("XDG_DATA_HOME", old.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}
#endif

TEST(Replays, NamesCarryTheStartAndTheOutcomeAndNeverCollide) {
    TempFolder folder;
    const std::time_t started = 1'700'000'000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &started);
#else
    localtime_r(&started, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string error;
    const std::string folder_path = folder.path.string();
    ReplayFile first = create_replay_file(folder_path, started, error);
    ReplayFile second = create_replay_file(folder_path, started, error);
    ASSERT_NE(first.file, nullptr) << error;
    ASSERT_NE(second.file, nullptr) << error;
    std::fclose(first.file);
    std::fclose(second.file);
    EXPECT_EQ(first.path, folder_path + "/" + stamp + "_unfinished.txt");
    EXPECT_EQ(second.path, folder_path + "/" + stamp + "-2_unfinished.txt");
    EXPECT_TRUE(name_replay_outcome(first.path, "landed"));
    EXPECT_TRUE(std::filesystem::exists(folder.path / (std::string(stamp) + "_landed.txt")));
    // A third run of the same second takes the first's unfinished name again, but its outcome
    // never replaces the first's recording.
    ReplayFile third = create_replay_file(folder_path, started, error);
    ASSERT_NE(third.file, nullptr);
    std::fputs("start 12:00:00.00\n", third.file);
    std::fclose(third.file);
    EXPECT_FALSE(name_replay_outcome(third.path, "landed"));
    EXPECT_TRUE(std::filesystem::exists(third.path));
}

TEST(Replays, PruningKeepsTheNewestAndTouchesNothingElse) {
    TempFolder folder;
    for (int second = 0; second < 12; ++second) {
        char name[64];
        std::snprintf(name, sizeof name, "2024-05-01_12-00-%02d_%s.txt", second,
                      second % 2 == 0 ? "crashed" : "landed");
        std::ofstream(folder.path / name) << "start 12:00:00.00\n";
    }
    for (const char* other : {"notes.txt", "2024-05-01_12-00-00_other.txt", "2024-05-01.txt"})
        std::ofstream(folder.path / other) << "mine";
    prune_replays(folder.path.string(), 5);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{
                        "2024-05-01_12-00-07_landed.txt", "2024-05-01_12-00-08_crashed.txt",
                        "2024-05-01_12-00-09_landed.txt", "2024-05-01_12-00-10_crashed.txt",
                        "2024-05-01_12-00-11_landed.txt", "notes.txt",
                        "2024-05-01_12-00-00_other.txt", "2024-05-01.txt"}));
}

}  // namespace
