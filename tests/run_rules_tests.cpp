// The rules of one run with its outputs (docs/HACKING.md, "One run with its outputs"), each
// tested once for every front end it applies to, on the live platform: the window's session,
// the headless command's run and the page's. A rule that one front end kept apart from the
// others would fail here.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/command.h"
#include "app/page_session.h"
#include "app/window_session.h"
#include "message/printable.h"
#include "script/script.h"
#include "script/script_file.h"
#include "tests/live_platform.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

enum class FrontEnd : uint8_t { window, headless, page };

std::string front_end_name(const testing::TestParamInfo<FrontEnd>& info) {
    switch (info.param) {
        case FrontEnd::window:
            return "window";
        case FrontEnd::headless:
            return "headless";
        case FrontEnd::page:
            return "page";
    }
    return "";
}

// The end screen is the one picture whose colour 1 is white (the game's is blue).
bool is_end_screen(const Frame& frame) {
    return frame.rgb[1] == 0xFFFFFF;
}

// The end screen's text, its rows that hold any joined by '|'.
std::string end_screen_text(const Frame& frame) {
    // The first index of each colour, as the end screen draws with.
    ColorIndex white = 16;
    ColorIndex black = 16;
    for (int i = 15; i >= 0; --i) {
        if (frame.rgb[i] == 0xFFFFFF) white = static_cast<ColorIndex>(i);
        if (frame.rgb[i] == 0x000000) black = static_cast<ColorIndex>(i);
    }
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        std::string line = text_in_cells(frame.pixels, row, kTextColumns, white, black);
        const size_t first = line.find_first_not_of(" ?");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" ?") - first + 1);
        text += text.empty() ? line : "|" + line;
    }
    return text;
}

// One run as a front end plays it: the script's (a replay watched in the window, the headless
// run, a link's in the page), or the player's jump without a key; the window's session ends at
// its end screen, where no key comes.
struct RunSpec {
    const RunScript* script = nullptr;
    OutputRequest outputs;
    std::string replays_folder;  // the window's
    bool has_display = true;
    PageSession* page = nullptr;  // the page's session, kept across runs; a new one if none
};

struct Played {
    int status = -1;  // the page has no exit status
    std::string errors;
    std::string report;   // on standard output: the fatal error report
    int game_frames = 0;  // the frames of the game presented
    std::string end_text;
};

Played play_in(FrontEnd front_end, const RunSpec& run) {
    LivePlatform platform({});
    platform.has_display = run.has_display;
    Played played;
    platform.on_present = [&played](const Frame& frame) {
        if (is_end_screen(frame)) {
            played.end_text = end_screen_text(frame);
        } else {
            ++played.game_frames;
        }
    };
    const RunScript no_keys{{12, 0, 0, 0}, {}};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();  // a fatal error report
    switch (front_end) {
        case FrontEnd::window: {
            SessionSetup setup;
            if (run.script != nullptr) {
                setup.replay = *run.script;
                setup.replay_path = "jump.txt";
            }
            setup.outputs = run.outputs;
            setup.replays_folder = run.replays_folder;
            played.status = run_window_session(platform, std::move(setup));
            break;
        }
        case FrontEnd::headless:
            played.status =
                run_scripted(platform, run.script != nullptr ? *run.script : no_keys, run.outputs);
            break;
        case FrontEnd::page: {
            PageSession own;
            (run.page != nullptr ? *run.page : own).play(platform, run.script);
            break;
        }
    }
    played.report = testing::internal::GetCapturedStdout();
    played.errors = testing::internal::GetCapturedStderr();
    return played;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

const RunScript& demo_script() {
    static const RunScript script =
        parse_script(read_all(fs::path(PLUMMET_SOURCE_DIR) / "docs/pictures/demo.txt")).script;
    return script;
}

class FileRules : public testing::TestWithParam<FrontEnd> {};
INSTANTIATE_TEST_SUITE_P(RunOutputs, FileRules,
                         testing::Values(FrontEnd::window, FrontEnd::headless), front_end_name);

// A capture that fails in the run (a frame's name is taken) lets the run play on to its end,
// leaves nothing of itself, is told once when the run ends, and makes the status 2.
TEST_P(FileRules, ACaptureThatFailsLetsTheRunPlayOnAndGivesStatus2) {
    TempFolder folder;
    const fs::path frames = folder.path / "frames";
    fs::create_directory(frames);
    write_all(frames / "000005.png", "not the capture's");
    RunSpec run;
    run.script = &demo_script();
    const Played whole = play_in(GetParam(), run);
    run.outputs.capture = frames.string();
    const Played played = play_in(GetParam(), run);
    EXPECT_EQ(played.status, kExitUsage);
    EXPECT_EQ(played.game_frames, whole.game_frames);
    EXPECT_EQ(played.end_text, whole.end_text);  // the window's end screen, the same
    EXPECT_GT(played.game_frames, 5);
    EXPECT_EQ(played.errors, "plummet: capture folder " +
                                 quote(frames.string(), kPrintablePathChars) +
                                 " holds the frames of another run (" +
                                 quote(frames.string() + "/000005.png", kPrintablePathChars) +
                                 "): name a new or an empty folder\n");
    EXPECT_EQ(names_in(frames), std::set<std::string>{"000005.png"});
}

#ifndef _WIN32  // Windows has no full device
// A recording that cannot take its first line ends the run before its first frame: nothing else
// is written, nothing kept, one message, status 2.
TEST_P(FileRules, ARecordingThatCannotTakeItsFirstLineEndsTheRunAtOnce) {
    TempFolder folder;
    fs::create_directory(folder.path / "replays");
    RunSpec run;
    run.outputs = {"/dev/full", folder / "frames", ""};
    run.replays_folder = folder / "replays";
    const Played played = play_in(GetParam(), run);
    EXPECT_EQ(played.status, kExitUsage);
    EXPECT_EQ(played.game_frames, 0);
    EXPECT_EQ(played.end_text, "");
    EXPECT_EQ(played.errors,
              "plummet: cannot write recording '/dev/full': No space left on device\n");
    EXPECT_EQ(names_in(folder.path), std::set<std::string>{"replays"});
    EXPECT_EQ(names_in(folder.path / "replays"), std::set<std::string>{});
}
#endif

// Without a display the run ends with the fatal error report's status and touches no file.
TEST_P(FileRules, NoDisplayTouchesNoFile) {
    TempFolder folder;
    write_all(folder / "diary.txt", "precious");
    fs::create_directory(folder.path / "replays");
    RunSpec run;
    run.outputs = {folder / "diary.txt", folder / "frames", ""};
    run.replays_folder = folder / "replays";
    run.has_display = false;
    const Played played = play_in(GetParam(), run);
    EXPECT_EQ(played.status, kExitAfterError);
    EXPECT_NE(played.report.find("Illegal function call"), std::string::npos) << played.report;
    EXPECT_EQ(read_all(folder / "diary.txt"), "precious");
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"diary.txt", "replays"}));
    EXPECT_EQ(names_in(folder.path / "replays"), std::set<std::string>{});
}

class EndRules : public testing::TestWithParam<FrontEnd> {};
INSTANTIATE_TEST_SUITE_P(RunOutputs, EndRules, testing::Values(FrontEnd::window, FrontEnd::page),
                         front_end_name);

// The end screen says how the jump came out and the player's tally: a jump of the player's own
// counts, a replay watched does not.
TEST_P(EndRules, TheTallyCountsThePlayersJumpsAndNoReplay) {
    TempFolder folder;
    fs::create_directory(folder.path / "replays");
    PageSession page;
    RunSpec jump;
    jump.replays_folder = folder / "replays";
    jump.page = &page;
    const Played jumped = play_in(GetParam(), jump);
    EXPECT_EQ(jumped.errors, "");
    EXPECT_NE(jumped.end_text.find("You crashed.|1 jump, 0 landings, 0 in a row"),
              std::string::npos)
        << jumped.end_text;
    RunSpec watch = jump;
    watch.script = &demo_script();
    const Played watched = play_in(GetParam(), watch);
    EXPECT_NE(watched.end_text.find("End of the replay: you survived!|1 jump, 0 landings, 0 in a "
                                    "row"),
              std::string::npos)
        << watched.end_text;
}

// The page shows no tally to a visitor who has not jumped there yet.
TEST(PageEndRules, NoTallyBeforeTheVisitorsFirstJump) {
    TempFolder folder;
    fs::create_directory(folder.path / "replays");
    PageSession page;
    RunSpec watch;
    watch.replays_folder = folder / "replays";
    watch.page = &page;
    watch.script = &demo_script();
    const Played watched = play_in(FrontEnd::page, watch);
    EXPECT_EQ(watched.errors, "");
    EXPECT_NE(watched.end_text.find("End of the replay: you survived!"), std::string::npos)
        << watched.end_text;
    EXPECT_EQ(watched.end_text.find("in a row"), std::string::npos) << watched.end_text;
}

// A script that does not read runs nothing, in every front end, and is told in the same words:
// the program names the file, the page the link.
struct BadScript {
    const char* name;
    std::string (*bytes)();  // made when the case runs: one is larger than any script
    const char* message;     // after the name
};

void PrintTo(const BadScript& bad, std::ostream* out) {
    *out << bad.name;
}

class ScriptRules : public testing::TestWithParam<BadScript> {};

// Comment lines, each of the longest a line may be, one byte beyond the largest script.
std::string too_large_script() {
    const std::string line = "#" + std::string(kScriptMaxLineBytes - 2, '-') + "\n";
    std::string text;
    while (text.size() <= kScriptMaxBytes)
        text += line;
    return text.substr(0, kScriptMaxBytes + 1);
}

const BadScript kBadScripts[] = {
    {"nul_line", [] { return "start 12:00:00.00\nkey 300 space\nkey 400\0 left\n"s; },
     ":3: the line holds a NUL byte: a script is plain text"},
    {"utf16_with_mark", [] { return "\xFF\xFEs\0t\0a\0r\0t\0"s; },
     ": the file is UTF-16: save it as UTF-8"},
    {"utf16_without_mark", [] { return "s\0t\0a\0r\0t\0 \0001\0002\0:\0000\0000\0"s; },
     ": the file is UTF-16: save it as UTF-8"},
    {"unknown_key", [] { return "start 12:00:00.00\nkey 300 spacebar\n"s; },
     ":2: unknown key name 'spacebar'"},
    {"hostile_word", [] { return "key 300 \x1b[31m\n"s; }, ":1: unknown key name '\\x1b[31m'"},
    {"too_large", too_large_script, ": the script is larger than 64 MiB"},
};

INSTANTIATE_TEST_SUITE_P(RunOutputs, ScriptRules, testing::ValuesIn(kBadScripts),
                         [](const testing::TestParamInfo<BadScript>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ScriptRules, ABadScriptRunsNothingAndIsToldAlikeByTheProgramAndThePage) {
    const BadScript& bad = GetParam();
    TempFolder folder;
    const std::string path = folder / "jump.txt";
    const std::string bytes = bad.bytes();
    write_all(path, bytes);
    for (const CommandKind kind : {CommandKind::window, CommandKind::headless}) {
        Command command;
        command.kind = kind;
        (kind == CommandKind::headless ? command.script : command.replay) = path;
        bool window_made = false;
        testing::internal::CaptureStderr();
        const int status = run_command(
            command,
            [&window_made] {
                window_made = true;
                return std::unique_ptr<Platform>(new LivePlatform({}));
            },
            "test");
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, kExitUsage);
        EXPECT_FALSE(window_made);
        EXPECT_EQ(errors, "plummet: " + printable(path, kPrintablePathChars) + bad.message + "\n");
    }
    LivePlatform platform({});
    PageSession page;
    EXPECT_FALSE(page.play_link(platform, bytes));
    EXPECT_EQ(page.replay_error(), kLinkScriptName + std::string(bad.message));
    EXPECT_EQ(platform.presents, 0);
    EXPECT_EQ(page.recording(), "");
}

}  // namespace
