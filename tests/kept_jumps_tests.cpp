// The kept jumps read back from the replays folder: the recordings' names taken apart, their
// order newest first, the end screen's tally of them and the words it says, and the listing of
// `plummet --replays`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/end_texts.h"
#include "app/kept_jumps.h"
#include "app/replay_control.h"
#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "script/script_file.h"
#include "tests/temp_folder.h"

namespace {

// The temporary stream closes at the end of its statement, so the file is complete on disk when
// this returns. Each file gets the same single line, which leaves only its name and its time to
// tell the recordings apart.
void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "start 12:00:00.00\n";
}

// Keeps the order of the list, so comparing the result with a vector checks the order as well as
// which files were found.
std::vector<std::string> names_of(const std::vector<KeptJump>& jumps) {
    std::vector<std::string> names;
    for (const KeptJump& jump : jumps)
        names.push_back(jump.file_name);
    return names;
}

// A name without a number after the seconds is run 1 of its second; with one, as in
// 1999-12-31_23-59-59-2_quit.txt, the sequence is that number, here 2. The rows go up to three
// digits, 100.
TEST(KeptJumps, NamesOfRecordingsAreTakenApart) {
    const struct {
        const char* name;
        int year, month, day, hour, minute, second, sequence;
        JumpOutcome outcome;
    } cases[] = {
        {"2026-12-25_14-03-10_landed.txt", 2026, 12, 25, 14, 3, 10, 1, JumpOutcome::landed},
        {"2026-01-02_00-00-59_crashed.txt", 2026, 1, 2, 0, 0, 59, 1, JumpOutcome::crashed},
        {"1999-12-31_23-59-59-2_quit.txt", 1999, 12, 31, 23, 59, 59, 2, JumpOutcome::quit},
        {"2030-06-07_08-09-10-100_error.txt", 2030, 6, 7, 8, 9, 10, 100, JumpOutcome::error},
        {"2026-12-25_14-03-10-17_unfinished.txt", 2026, 12, 25, 14, 3, 10, 17,
         JumpOutcome::unfinished},
    };
    for (const auto& c : cases) {
        // The check below has to be an ASSERT: the lines after it dereference the optional, which
        // must not happen when the name was refused.
        const std::optional<KeptJumpName> name = parse_kept_jump_name(c.name);
        ASSERT_TRUE(name) << c.name;
        EXPECT_EQ(name->year, c.year) << c.name;
        EXPECT_EQ(name->month, c.month) << c.name;
        EXPECT_EQ(name->day, c.day) << c.name;
        EXPECT_EQ(name->hour, c.hour) << c.name;
        EXPECT_EQ(name->minute, c.minute) << c.name;
        EXPECT_EQ(name->second, c.second) << c.name;
        EXPECT_EQ(name->sequence, c.sequence) << c.name;
        EXPECT_EQ(name->outcome, c.outcome) << c.name;
        // Ties outcome_word to the spelling in file names: the word must begin just after the last
        // underscore. In 2026-12-25_14-03-10_landed.txt that underscore is at 19 and "landed" is
        // found at 20.
        EXPECT_EQ(std::string(c.name).find(outcome_word(name->outcome)),
                  std::string(c.name).rfind('_') + 1)
            << c.name;
    }
}

// Most of these differ from a good name in one place, so each shows one part of the pattern being
// enforced over the whole name, with nothing allowed before or after it. A sequence of 1000 is
// refused here, while 100 is accepted in the test before.
TEST(KeptJumps, OtherNamesAreNoRecordings) {
    for (const char* name : {
             "",
             "notes.txt",
             "2026-12-25_14-03-10_landed",          // no .txt
             "2026-12-25_14-03-10_landed.TXT",      // another case
             "2026-12-25_14-03-10_landed.txt.bak",  // something else
             "2026-12-25_14-03-10_survived.txt",    // no outcome of ours
             "2026-12-25_14-03-10_.txt",
             "2026-12-25_14-03-10.txt",
             "2026-12-25_14-03-1x_landed.txt",  // a letter for a digit
             "2026-12-25 14-03-10_landed.txt",  // a space for the underscore
             "2026/12-25_14-03-10_landed.txt",
             "2026-12-25_14-03-10-_landed.txt",    // a dash without its number
             "2026-12-25_14-03-10-0_landed.txt",   // no run 0
             "2026-12-25_14-03-10-02_landed.txt",  // nor a leading zero
             "2026-12-25_14-03-10-1000_landed.txt",
             "2026-12-25_14-03-10-x_landed.txt",
             "x2026-12-25_14-03-10_landed.txt",
         }) {
        // The quotes around the name keep the empty one visible in a failure message.
        EXPECT_FALSE(parse_kept_jump_name(name)) << '"' << name << '"';
    }
}

TEST(KeptJumps, OrderIsByStartThenByRunInTheSameSecond) {
    // Takes only names that parse, since the optional is dereferenced without a check.
    const auto name = [](const char* text) { return *parse_kept_jump_name(text); };
    // Each later than the one before.
    const char* in_order[] = {
        "2025-12-31_23-59-59_landed.txt",   "2026-01-01_00-00-00_crashed.txt",
        "2026-01-01_00-00-00-2_landed.txt", "2026-01-01_00-00-00-9_landed.txt",
        "2026-01-01_00-00-00-10_quit.txt",  "2026-01-01_00-00-01_landed.txt",
        "2026-01-01_00-01-00_landed.txt",   "2026-01-01_01-00-00_landed.txt",
        "2026-01-02_00-00-00_landed.txt",   "2026-02-01_00-00-00_landed.txt",
    };
    // Compares neighbours in both directions, so a comparison that says true for either order
    // fails too. The step from run 9 to run 10 needs the sequence compared as a number: as text,
    // "10" would come before "9".
    for (size_t i = 1; i < std::size(in_order); ++i) {
        EXPECT_TRUE(started_after(name(in_order[i]), name(in_order[i - 1]))) << in_order[i];
        EXPECT_FALSE(started_after(name(in_order[i - 1]), name(in_order[i]))) << in_order[i];
    }
    // A name does not start after itself. Sorting with a comparison depends on this strictness.
    EXPECT_FALSE(started_after(name(in_order[0]), name(in_order[0])));
}

// The fields keep their leading zeros (month 02, hour 04), and neither the run number 3 nor the
// outcome appears in the text.
TEST(KeptJumps, StartTexts) {
    const KeptJumpName name = *parse_kept_jump_name("2026-02-05_04-03-09-3_landed.txt");
    EXPECT_EQ(kept_start_text(name, WithSeconds::no), "2026-02-05 04:03");
    EXPECT_EQ(kept_start_text(name, WithSeconds::yes), "2026-02-05 04:03:09");
}

TEST(KeptJumps, AFolderIsListedNewestKeptFirstWithOnlyItsRecordings) {
    TempFolder folder;
    // Kept in this order, the clock set back after the second: the files' times order them, not
    // the starts in their names; two kept at the same time go by their names.
    const char* kept[] = {"2026-01-01_00-00-00_crashed.txt", "2026-03-01_09-00-00_quit.txt",
                          "2025-07-01_12-00-00_unfinished.txt", "2026-01-01_00-00-00-9_landed.txt",
                          "2026-01-01_00-00-00-10_landed.txt"};
    // An hour back, so the times given to the kept files, at most 3 seconds later, are still in
    // the past and older than those of files merely touched below.
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (size_t i = 0; i < std::size(kept); ++i) {
        touch(folder.path / kept[i]);
        // Set after the file is written, because writing would give it the present time again. The
        // offsets are 0, 1, 2, 3 and 3 seconds: the cap at 3 makes the last two files tie, and the
        // tie must then put run 10 ahead of run 9.
        std::filesystem::last_write_time(folder.path / kept[i],
                                         start + std::chrono::seconds(std::min<size_t>(i, 3)));
    }
    // These keep the present time, newer than the recordings' times, so only their names can keep
    // them off the list.
    for (const char* other : {"notes.txt", "2026-01-01_00-00-00_landed.txt.bak"})
        touch(folder.path / other);
    // A folder or a link named like a recording is none (Windows makes links only with a right
    // that tests do not have).
    std::filesystem::create_directory(folder.path / "2027-01-01_00-00-00_landed.txt");
#ifndef _WIN32
    // The target is relative and so is looked up in the link's own folder, where kept[0] is a real
    // recording. A check that followed the link would find a regular file and list it.
    std::filesystem::create_symlink(kept[0], folder.path / "2027-02-01_00-00-00_landed.txt");
#endif
    // Newest first by file time: the tied pair at 3 seconds, then 2, 1 and 0. The 2025 start
    // stands ahead of the March 2026 one because its file was kept later.
    EXPECT_EQ(names_of(list_kept_jumps(folder.path.string())),
              (std::vector<std::string>{
                  "2026-01-01_00-00-00-10_landed.txt", "2026-01-01_00-00-00-9_landed.txt",
                  "2025-07-01_12-00-00_unfinished.txt", "2026-03-01_09-00-00_quit.txt",
                  "2026-01-01_00-00-00_crashed.txt"}));
}

TEST(KeptJumps, NoFolderListsNothing) {
    TempFolder folder;
    EXPECT_TRUE(list_kept_jumps((folder.path / "missing").string()).empty());
    // Starts as a text that is no result, so the empty string below proves that the call cleared
    // it. The error argument may be left out, as in the call above.
    std::string error = "unset";
    EXPECT_TRUE(list_kept_jumps((folder.path / "missing").string(), &error).empty());
    EXPECT_EQ(error, "");  // a missing folder keeps no jump yet
    touch(folder.path / "a-file");
    EXPECT_TRUE(list_kept_jumps((folder.path / "a-file").string(), &error).empty());
    // A path that exists but is a file also gives an empty list, so the error text is what tells
    // it from a folder that is missing.
    EXPECT_EQ(error, "Not a directory");
}

TEST(Tally, CountsJumpsLandingsAndTheLandingsSinceTheLastCrash) {
    using R = JumpOutcome;
    // A tally holds the jumps, the landings and the landings in a row up to the newest jump. For
    // landed, crashed, landed, landed that is 4 jumps, 3 landings and, counted from the crash on,
    // 2 in a row.
    const struct {
        std::vector<R> oldest_first;
        Tally tally;
    } cases[] = {
        {{}, {0, 0, 0}},
        {{R::crashed}, {1, 0, 0}},
        {{R::landed}, {1, 1, 1}},
        {{R::landed, R::landed, R::landed}, {3, 3, 3}},
        {{R::landed, R::landed, R::crashed}, {3, 2, 0}},
        {{R::landed, R::crashed, R::landed, R::landed}, {4, 3, 2}},
        {{R::crashed, R::crashed, R::landed}, {3, 1, 1}},
        // A jump that did not reach the ground is none of the tally's.
        {{R::landed, R::quit, R::unfinished, R::error, R::landed}, {2, 2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tally_of_jumps(c.oldest_first), c.tally) << c.oldest_first.size();
}

// The tally counts the jumps that ended: a run quit, unfinished or ended in an error is
// neither a jump nor does it break the landings in a row.
TEST(Tally, OfAFolderOfRecordings) {
    TempFolder folder;
    // The files are made in the order of their starts, so file times and names agree on the order.
    // Files made so quickly that their times are equal still fall into place by name.
    for (const char* name : {
             "2026-12-24_10-00-00_landed.txt",
             "2026-12-24_11-00-00_crashed.txt",
             "2026-12-24_12-00-00_landed.txt",
             "2026-12-25_09-00-00_landed.txt",
             "2026-12-25_09-00-00-2_quit.txt",
             "2026-12-25_09-00-00-10_landed.txt",  // after -2, though it sorts before as text
             "2026-12-25_10-00-00_error.txt",
             "2026-12-25_11-00-00_unfinished.txt",
             "2026-12-25_12-00-00_landed.txt",
             "2026-12-25_13-00-00_crashed.txt.old",  // no recording
             "notes.txt",
         })
        touch(folder.path / name);
    // Five landings and one crash count, giving 6 jumps; the four landings after the crash at
    // 11:00 are the row. The quit, error and unfinished runs between them add nothing and do not
    // break it.
    EXPECT_EQ(kept_jumps_tally(list_kept_jumps(folder.path.string())), (Tally{6, 5, 4}));
    touch(folder.path / "2026-12-26_00-00-00_crashed.txt");
    // A newer crash adds a jump and sets the row to 0 but leaves the 5 landings as they were.
    EXPECT_EQ(kept_jumps_tally(list_kept_jumps(folder.path.string())), (Tally{7, 5, 0}));
    touch(folder.path / "2026-12-26_00-00-01_landed.txt");
    // The next landing starts the row again at 1 instead of resuming the earlier 4.
    EXPECT_EQ(kept_jumps_tally(list_kept_jumps(folder.path.string())), (Tally{8, 6, 1}));
}

TEST(Tally, Texts) {
    // Jumps and landings each choose their own singular, used for exactly 1; zero takes the
    // plural. The row's number has no noun to change.
    const struct {
        Tally tally;
        const char* text;
    } cases[] = {
        {{0, 0, 0}, "0 jumps, 0 landings, 0 in a row"},
        {{1, 0, 0}, "1 jump, 0 landings, 0 in a row"},
        {{1, 1, 1}, "1 jump, 1 landing, 1 in a row"},
        {{12, 7, 3}, "12 jumps, 7 landings, 3 in a row"},
        {{2, 1, 0}, "2 jumps, 1 landing, 0 in a row"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tally_text(c.tally), c.text);
}

// In a replay the outcome follows a colon, so its first letter becomes small while its punctuation
// stays.
TEST(EndTitle, SaysTheOutcomeAndWhetherItWasAReplay) {
    EXPECT_EQ(end_title(JumpOutcome::landed, false), "You survived!");
    EXPECT_EQ(end_title(JumpOutcome::crashed, false), "You crashed.");
    EXPECT_EQ(end_title(JumpOutcome::landed, true), "End of the replay: you survived!");
    EXPECT_EQ(end_title(JumpOutcome::crashed, true), "End of the replay: you crashed.");
}

// The Length column shows minutes and seconds: 41.5 s rounds up to 0:42, a length that is not
// known shows as a dash, and 3725 s is 62:05, since minutes run on past 60 without an hours part.
// The run number of a second shows only in the file's name.
TEST(KeptJumpsListing, ColumnsNewestFirst) {
    // The file name is the single source of both fields, so a row's start and outcome cannot
    // disagree with its file.
    const auto jump = [](const char* file_name) {
        return KeptJump{file_name, *parse_kept_jump_name(file_name)};
    };
    // Lengths are given in nanoseconds; this is one second.
    constexpr int64_t kS = 1'000'000'000;
    const std::vector<ListedJump> listed = {
        {jump("2026-12-25_14-03-10_landed.txt"), 41 * kS + kS / 2},  // 41.5 s: 0:42
        {jump("2026-12-25_14-02-00-2_quit.txt"), std::nullopt},
        {jump("2026-12-24_09-00-00_crashed.txt"), 3725 * kS},  // an hour, 2 minutes, 5 seconds
    };
    EXPECT_EQ(kept_jumps_listing("/data/replays", listed),
              "Kept jumps in /data/replays, newest first:\n"
              "\n"
              "  N  Start                Outcome     Length  File\n"
              "  1  2026-12-25 14:03:10  landed        0:42  2026-12-25_14-03-10_landed.txt\n"
              "  2  2026-12-25 14:02:00  quit             -  2026-12-25_14-02-00-2_quit.txt\n"
              "  3  2026-12-24 09:00:00  crashed      62:05  2026-12-24_09-00-00_crashed.txt\n"
              "\n"
              "plummet --replay N watches jump N; plummet --replay last, the newest.\n");
}

// An empty list gives one sentence alone, without the column heads or the closing hint.
TEST(KeptJumpsListing, NoneKept) {
    EXPECT_EQ(kept_jumps_listing("/data/replays", {}), "No jumps are kept yet in /data/replays.\n");
}

// With three jumps the number column is 3 wide; the 1000th needs 4, and the heading and the first
// row must widen with it. The rows can all be the same jump, as only their count matters here.
TEST(KeptJumpsListing, ANumberColumnAsWideAsTheLastNumber) {
    std::vector<ListedJump> listed;
    for (int i = 0; i < 1000; ++i)
        listed.push_back({{"2026-12-25_14-03-10_landed.txt",
                           *parse_kept_jump_name("2026-12-25_14-03-10_landed.txt")},
                          0});
    const std::string text = kept_jumps_listing("f", listed);
    // The newline at the front pins each search to the start of a line, so the exact number of
    // padding spaces is checked, not merely that enough of them occur.
    EXPECT_NE(text.find("\n   N  Start"), std::string::npos);
    EXPECT_NE(text.find("\n   1  2026"), std::string::npos);
    EXPECT_NE(text.find("\n1000  2026"), std::string::npos);
}

// The time of the program's end in the script's run with every drawing call drawn, as the window
// and the captures draw them.
int64_t end_with_every_call(const RunScript& script) {
    // Watches the run from outside: of the waits reported to it, only one of the end kind has its
    // time kept.
    class EndTime final : public RunObserver {
      public:
        void wait_started(const WaitStart& wait) override {
            if (wait.kind == WaitKind::end) time_ns = wait.time_ns;
        }
        // Stays at -1 if the run reports no end, a value the caller can tell from a real time.
        int64_t time_ns = -1;
    } end_time;
    HeadlessPlatform platform;
    // The observer and the script are handed over by address, so both have to live until
    // run_program returns. Only then is the time read.
    run_program(
        platform, [] { play_plummet(); }, RunSetup{&end_time, &script});
    return end_time.time_ns;
}

TEST(ReplayLength, IsTheTimeOfTheRunsEnd) {
    // The text is either a path below the source folder, marked by "file:", or the script itself.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"the README's landing", "file:docs/pictures/demo.txt"},
        {"a flood of keys across midnight", "file:tests/scripts/flood_across_midnight.txt"},
        {"no key: the ground comes too fast", "start 10:00:00.00\n"},
        {"the title cut short, a canopy, a cut-away, the second canopy",
         "start 08:00:00.00\nkey 300 space\nkey 9000 space\nkey 11000 c\nkey 15000 space\n"},
        {"steering all the way down",
         "start 14:30:00.00\nrepeat 4000 60000 150 left\n"
         "repeat 4070 60000 150 right\nkey 16500 space\n"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        std::string path = c.text;
        // The mark is 5 characters long, and what follows it is the path from the source folder.
        if (path.starts_with("file:")) {
            path = std::string(PLUMMET_SOURCE_DIR) + "/" + path.substr(5);
        } else {
            // read_script takes a path, so a script given as text is written to a file first.
            path = folder / "script.txt";
            write_all(path, c.text);
        }
        // A fresh script for each case, so no key of the one before can stay in it.
        RunScript script;
        ASSERT_EQ(read_script(path, "replay", script), "") << c.name;
        const int64_t expected_ns = end_with_every_call(script);
        // Rules out the -1 of a run without an end, which would make the comparison below
        // meaningless.
        ASSERT_GT(expected_ns, 0) << c.name;
        // The length must match to the nanosecond what a full run measures, though the listing
        // shows only whole seconds.
        EXPECT_EQ(replay_length_ns(script), expected_ns) << c.name;
    }
}

}  // namespace
