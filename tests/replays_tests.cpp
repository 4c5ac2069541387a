// The replays folder: where it is (and that a missing home is not made), the recordings' names,
// pruning, and the keeper that writes each run there and never fails the run for it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording.h"
#include "app/replays.h"
#include "message/printable.h"
#include "runtime/keyboard.h"
#include "script/script.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kStarted = 1'700'000'000;
std::time_t fixed_clock() {
    return kStarted;
}

// Sets the local time zone for as long as it lives.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        const char* saved = std::getenv("TZ");
        had_ = saved != nullptr;
        if (had_) saved_ = saved;
        set(zone);
    }
    ~TimeZone() { set(had_ ? saved_.c_str() : nullptr); }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }
    bool had_ = false;
    std::string saved_;
};

// The tests that name recordings by kStarted run an hour east of UTC: 1 700 000 000 s after the
// epoch is 14 November 2023, 22:13:20 UTC, so the local date and time the name has is 23:13:20.
constexpr const char* kStartZone = "CET-1";
std::string started_stamp() {
    return "2023-11-14_23-13-20";
}

std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A file's time of last writing, some days ago plus the seconds given: the order pruning goes by.
void set_written(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30) +
                                  std::chrono::seconds(seconds));
}

std::string recording_name(int year, int second, const char* outcome) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d-01-01_00-%02d-%02d_%s.txt", year, second / 60,
                  second % 60, outcome);
    return name;
}

// One run as the keeper sees it: its start, its first frame, two keys, its end.
void play_run(ReplayKeeper& keeper, JumpOutcome outcome, bool shows_a_frame = true) {
    keeper.run_started({7, 5, 0, 3});
    if (shows_a_frame) keeper.wait_started(WaitStart{WaitKind::sleep, 1, 0, {}});
    keeper.key_taken({1'000'000, key_input(ScanCode::space)});
    if (shows_a_frame) keeper.wait_started(WaitStart{WaitKind::pause, 5000, 2'000'000, {}});
    keeper.key_taken({3'500'000, key_input(ScanCode::left)});
    keeper.wait_started(WaitStart{WaitKind::end, 0, 4'000'000, {}});
    keeper.end_run(outcome);
}

const std::string kRunScript =
    recorded_by_line(recording_program()) + script_start_line({7, 5, 0, 3}) +
    script_key_line(1'000'000, "space") + script_key_line(3'500'000, "left");

#ifndef _WIN32
// An environment variable set for the test, as it was afterwards.
class Environment {
  public:
    explicit Environment(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        had_ = value != nullptr;
        if (had_) old_ = value;
    }
    ~Environment() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void set(const std::string& value) const { setenv(name_, value.c_str(), 1); }
    void unset() const { unsetenv(name_); }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Files written by this process may grow to the given size, no more (a full disk, as writes
// see it); EFBIG rather than a signal past it.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// The folder of the XDG base directories, made below a data folder that exists; a missing
// XDG_DATA_HOME is made, private to the user, but a home that is not there is never made.
// (Windows takes %LOCALAPPDATA%.)
TEST(Replays, TheFolderIsMadeBelowAnExistingDataFolderOnly) {
    TempFolder folder;
    const Environment xdg("XDG_DATA_HOME");
    const Environment home("HOME");
    std::string error;

    fs::create_directory(folder.path / "data");
    xdg.set((folder.path / "data").string());
    EXPECT_EQ(replays_folder(error), (folder.path / "data/plummet/replays").string()) << error;
    EXPECT_EQ(mode_of(folder.path / "data/plummet"), 0700u);
    EXPECT_EQ(mode_of(folder.path / "data/plummet/replays"), 0700u);

    // A relative XDG_DATA_HOME is not used: HOME's default is, its .local/share made.
    fs::create_directory(folder.path / "home");
    xdg.set("relative/data");
    home.set((folder.path / "home").string() + "/");
    EXPECT_EQ(replays_folder(error), (folder.path / "home/.local/share/plummet/replays").string());
    EXPECT_EQ(mode_of(folder.path / "home/.local"), 0700u);

    struct Missing {
        const char* variable;
        fs::path base;
        std::string message;
    };
    write_file(folder.path / "file", "mine");
    const Missing missing[] = {
        {"HOME", folder.path / "new/deep",
         "HOME '" + (folder.path / "new/deep").string() +
             "' is no folder (No such file or directory)"},
        {"XDG_DATA_HOME", folder.path / "nohome/.local/share",
         "XDG_DATA_HOME '" + (folder.path / "nohome/.local/share").string() + "' is no folder"},
        {"XDG_DATA_HOME", folder.path / "file", "is no folder"},
        {"XDG_DATA_HOME", folder.path / "file/data", "(Not a directory)"},
    };
    for (const Missing& m : missing) {
        const std::set<std::string> before = names_in(folder.path);
        xdg.unset();
        home.set((folder.path / "nohome").string());
        (std::string(m.variable) == "HOME" ? home : xdg).set(m.base.string());
        error.clear();
        EXPECT_EQ(replays_folder(error), "") << m.base;
        EXPECT_NE(error.find(m.message), std::string::npos) << error;
        // Nothing is made (and a missing XDG_DATA_HOME does not fall back on HOME's folder).
        EXPECT_EQ(names_in(folder.path), before) << m.base;
    }
    EXPECT_EQ(read_all(folder.path / "file"), "mine");

    // A missing XDG_DATA_HOME is made, with its missing parents, for the user alone.
    home.set((folder.path / "home").string());
    xdg.set((folder.path / "gone/deep").string());
    EXPECT_EQ(replays_folder(error), (folder.path / "gone/deep/plummet/replays").string()) << error;
    EXPECT_EQ(mode_of(folder.path / "gone"), 0700u);
    EXPECT_EQ(mode_of(folder.path / "gone/deep"), 0700u);

    // Something that is no folder in the way below the data folder.
    xdg.set((folder.path / "data2").string());
    fs::create_directory(folder.path / "data2");
    write_file(folder.path / "data2/plummet", "mine");
    EXPECT_EQ(replays_folder(error), "");
    EXPECT_NE(error.find("cannot make '" + (folder.path / "data2/plummet/replays").string() +
                         "': Not a directory"),
              std::string::npos)
        << error;
    EXPECT_EQ(read_all(folder.path / "data2/plummet"), "mine");

    // A control character in the variable is shown escaped.
    home.set(folder.path.string() + "/\x1b[2J");
    xdg.unset();
    EXPECT_EQ(replays_folder(error), "");
    EXPECT_NE(error.find("/\\x1b[2J' is no folder"), std::string::npos) << error;
}
#endif

TEST(Replays, NamesCarryTheStartAndTheOutcomeAndNeverCollide) {
    TempFolder folder;
    const TimeZone zone(kStartZone);
    const std::string stamp = started_stamp();
    const std::string folder_path = folder.path.string();
    const auto path_of = [&](const std::string& name) { return (folder.path / name).string(); };
    std::string error;
    const auto create = [&] {
        KeptReplayFile file = create_replay_file(folder_path, kStarted, error);
        EXPECT_NE(file.file, nullptr) << error;
        if (file.file != nullptr) std::fclose(file.file);
        return file.path;
    };
    const auto name = [&](const std::string& path, const char* outcome) {
        error.clear();
        return name_replay_outcome(path, outcome, error);
    };

    const std::string first = create();
    const std::string second = create();
    EXPECT_EQ(first, path_of(stamp + "_unfinished.txt"));
    EXPECT_EQ(second, path_of(stamp + "-2_unfinished.txt"));
    EXPECT_EQ(name(first, "landed"), path_of(stamp + "_landed.txt")) << error;
    // A third run of the same second takes a name none of whose outcomes is there.
    const std::string third = create();
    EXPECT_EQ(third, path_of(stamp + "-3_unfinished.txt"));
    EXPECT_EQ(name(third, "landed"), path_of(stamp + "-3_landed.txt")) << error;
    EXPECT_EQ(name(second, "crashed"), path_of(stamp + "-2_crashed.txt")) << error;

    // The outcome's name taken meanwhile (another plummet of the same second): the next free N,
    // and the other file untouched.
    const std::string fourth = create();
    EXPECT_EQ(fourth, path_of(stamp + "-4_unfinished.txt"));
    write_file(path_of(stamp + "-4_crashed.txt"), "theirs");
    write_file(path_of(stamp + "-5_unfinished.txt"), "theirs too");
    EXPECT_EQ(name(fourth, "crashed"), path_of(stamp + "-6_crashed.txt")) << error;
    EXPECT_EQ(read_all(path_of(stamp + "-4_crashed.txt")), "theirs");
    EXPECT_FALSE(fs::exists(fourth));
#ifndef _WIN32
    // A link that leads nowhere holds its name too.
    fs::create_symlink(folder.path / "nowhere", path_of(stamp + "-7_quit.txt"));
    EXPECT_EQ(create(), path_of(stamp + "-8_unfinished.txt"));
    EXPECT_FALSE(fs::exists(folder.path / "nowhere"));
#endif

    EXPECT_EQ(name(path_of(stamp + "-3_landed.txt"), "quit"), "");
    EXPECT_NE(error.find("is no unfinished recording"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(path_of(stamp + "-3_landed.txt")));
}

// 150 recordings whose names are later than the one just made (a clock set back, a time zone
// moved) and whose names sort against their times: the newest by their times are kept, the one
// just made always; nothing but a regular file named as a recording is touched.
TEST(Replays, PruningKeepsTheNewestWrittenAndTouchesNothingElse) {
    TempFolder folder;
    TempFolder elsewhere;
    constexpr int kRecordings = 150;
    std::set<std::string> expected;
    for (int i = 0; i < kRecordings; ++i) {
        // The names run backwards against the times written.
        const std::string name =
            recording_name(2099, kRecordings - i, i % 2 ? "landed" : "crashed");
        write_file(folder.path / name, "start 12:00:00.00\n");
        set_written(folder.path / name, 1000 + i);
        if (i >= kRecordings - (kReplaysKept - 1)) expected.insert(name);
    }
    const std::string just_made = recording_name(2024, 0, "unfinished");
    write_file(folder.path / just_made, "start 12:00:00.00\n");
    set_written(folder.path / just_made, 0);  // the oldest of all by its time
    expected.insert(just_made);
    // Near misses of the names, all older than every recording: never counted nor touched.
    for (const char* other :
         {"notes.txt", "2099-01-01_00-00-00_other.txt", "2024-05-01.txt",
          "2099-13-01_00-00-00_landed.txt", "2099-01-32_00-00-00_landed.txt",
          "2099-01-01_24-00-00_landed.txt", "2099-01-01_00-00-00-1_landed.txt",
          "2099-01-01_00-00-00-02_landed.txt", "2099-01-01_00-00-00_landed.txt.bak",
          "2099-01-01_00-00-00_landed.TXT", "x2099-01-01_00-00-00_landed.txt"}) {
        write_file(folder.path / other, "mine");
        set_written(folder.path / other, 0);
        expected.insert(other);
    }
    // Names of recordings that are no regular files: a folder (empty), and on POSIX systems a
    // link to a file of the user's elsewhere and a link to nothing.
    const std::string a_folder = recording_name(2000, 1, "landed");
    fs::create_directory(folder.path / a_folder);
    expected.insert(a_folder);
#ifndef _WIN32
    write_file(elsewhere.path / "precious.txt", "precious");
    const std::string a_link = recording_name(2000, 2, "crashed");
    const std::string a_dangling_link = recording_name(2000, 3, "quit");
    fs::create_symlink(elsewhere.path / "precious.txt", folder.path / a_link);
    fs::create_symlink(elsewhere.path / "nothing.txt", folder.path / a_dangling_link);
    expected.insert(a_link);
    expected.insert(a_dangling_link);
#endif

    prune_replays(folder.path.string(), kReplaysKept, just_made);
    EXPECT_EQ(names_in(folder.path), expected);
    EXPECT_TRUE(fs::is_directory(folder.path / a_folder));
#ifndef _WIN32
    EXPECT_EQ(read_all(elsewhere.path / "precious.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(folder.path / a_link));
#endif

    // Now at the limit: nothing more goes, whatever is not a recording.
    prune_replays(folder.path.string(), kReplaysKept, just_made);
    EXPECT_EQ(names_in(folder.path), expected);
    // Equal times go by the name, the later kept.
    TempFolder same;
    for (int i = 0; i < 4; ++i) {
        write_file(same.path / recording_name(2030, i, "landed"), "start 12:00:00.00\n");
        set_written(same.path / recording_name(2030, i, "landed"), 5);
    }
    prune_replays(same.path.string(), 2);
    EXPECT_EQ(names_in(same.path), (std::set<std::string>{recording_name(2030, 2, "landed"),
                                                          recording_name(2030, 3, "landed")}));
}

TEST(ReplayKeeper, KeepsEachRunPlayedNamedByItsOutcome) {
    TempFolder folder;
    const TimeZone zone(kStartZone);
    ReplayKeeper keeper(folder.path.string(), fixed_clock);
    play_run(keeper, JumpOutcome::landed);
    const fs::path first = folder.path / (started_stamp() + "_landed.txt");
    EXPECT_EQ(keeper.kept_path(), first.string());
    EXPECT_EQ(read_all(first), kRunScript);
    EXPECT_EQ(parse_script(read_all(first)).script.keys.size(), 2u);
    // A second run of the same second: a name of its own.
    play_run(keeper, JumpOutcome::crashed);
    EXPECT_EQ(keeper.kept_path(), (folder.path / (started_stamp() + "-2_crashed.txt")).string());
    EXPECT_EQ(read_all(keeper.kept_path()), kRunScript);
    // A run that never shows a frame (no display) is not kept.
    play_run(keeper, JumpOutcome::quit, false);
    EXPECT_EQ(keeper.kept_path(), "");
    EXPECT_EQ(names_in(folder.path).size(), 2u);
    EXPECT_EQ(keeper.take_warning(), "");
}

TEST(ReplayKeeper, PrunesTheOldestButNeverTheRunJustKept) {
    TempFolder folder;
    const TimeZone zone(kStartZone);
    // A hundred recordings of later names and later times than the run about to be kept.
    for (int i = 0; i < kReplaysKept; ++i) {
        write_file(folder.path / recording_name(2099, i, "landed"), "start 12:00:00.00\n");
        fs::last_write_time(folder.path / recording_name(2099, i, "landed"),
                            fs::file_time_type::clock::now() + std::chrono::hours(1 + i));
    }
    ReplayKeeper keeper(folder.path.string(), fixed_clock);
    play_run(keeper, JumpOutcome::landed);
    const std::set<std::string> left = names_in(folder.path);
    EXPECT_EQ(left.size(), static_cast<size_t>(kReplaysKept));
    EXPECT_EQ(left.count(started_stamp() + "_landed.txt"), 1u);
    EXPECT_EQ(left.count(recording_name(2099, 0, "landed")), 0u);  // the oldest of its time
}

#ifndef _WIN32
// Writing the replays folder fails (a full disk, seen as the file size limit): the run is not
// failed, no file is left that would replay another jump, and one warning names the folder.
TEST(ReplayKeeper, AFolderThatCannotBeWrittenFailsNothingAndLeavesNoFile) {
    const size_t start_line = script_start_line({7, 5, 0, 3}).size();
    struct Case {
        const char* what;
        rlim_t limit;
    };
    for (const Case& c : {Case{"no line fits", 0}, Case{"the first line fits", start_line}}) {
        TempFolder top;
        // A folder whose name the message escapes: the reason is carried, not read back out of
        // the message.
        const fs::path folder = top.path / "tab\there";
        fs::create_directory(folder);
        ReplayKeeper keeper(folder.string(), fixed_clock);
        {
            const FileSizeLimit full(c.limit);
            keeper.run_started({7, 5, 0, 3});
            keeper.wait_started(WaitStart{WaitKind::sleep, 1, 0, {}});
            // Not even a file of no bytes while the run goes on, should it never end.
            if (c.limit == 0) {
                EXPECT_EQ(names_in(folder), std::set<std::string>{});
            }
            keeper.key_taken({1'000'000, key_input(ScanCode::space)});
            keeper.end_run(JumpOutcome::landed);
            EXPECT_EQ(names_in(folder), std::set<std::string>{}) << c.what;
            EXPECT_EQ(keeper.kept_path(), "") << c.what;
            const std::string warning = keeper.take_warning();
            EXPECT_EQ(warning, "this jump is not kept: cannot write a recording in " +
                                   quote(folder.string(), kPrintablePathChars) + ": File too large")
                << c.what;
            play_run(keeper, JumpOutcome::crashed);
            EXPECT_EQ(keeper.take_warning(), "") << c.what << ": told twice";
            EXPECT_EQ(names_in(folder), std::set<std::string>{}) << c.what;
        }
        // Room again: the next run is kept.
        play_run(keeper, JumpOutcome::landed);
        EXPECT_EQ(read_all(keeper.kept_path()), kRunScript) << c.what;
    }
}

TEST(ReplayKeeper, AFolderThatIsGoneIsToldOnce) {
    TempFolder folder;
    const fs::path gone = folder.path / "replays";
    ReplayKeeper keeper(gone.string(), fixed_clock);
    play_run(keeper, JumpOutcome::landed);
    play_run(keeper, JumpOutcome::landed);
    EXPECT_FALSE(fs::exists(gone));
    const std::string warning = keeper.take_warning();
    EXPECT_NE(warning.find("this jump is not kept: cannot make a recording in '" + gone.string() +
                           "': No such file or directory"),
              std::string::npos)
        << warning;
    EXPECT_EQ(keeper.take_warning(), "");
    ReplayKeeper nothing("", fixed_clock);
    play_run(nothing, JumpOutcome::landed);
    EXPECT_EQ(nothing.take_warning(), "");
    EXPECT_EQ(names_in(folder.path), std::set<std::string>{});
}
#endif

}  // namespace
