// The outputs of a run: a file replaced whole or not at all, the checks before anything is
// written (one file named twice, a file of the capture, folders that take no files), a capture
// that fails leaving nothing of itself, a recording that cannot take its first line ending the
// run before it starts, and a replacing file's data on the disk before its name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/capture.h"
#include "app/command.h"
#include "app/output_checks.h"
#include "app/record_output.h"
#include "app/replaced_file.h"
#include "tests/file_calls.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

ino_t inode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string text_of(const std::optional<FileError>& error) {
    return error ? error->text() : "";
}

bool write_and_close(std::FILE* file, const std::string& text) {
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// A headless run of the script, recorded to the given file ("" for none); no capture, no GIF.
Command headless_command(std::string script, std::string record = "") {
    Command command;
    command.kind = CommandKind::headless;
    command.script = std::move(script);
    command.record = std::move(record);
    return command;
}

TEST(ReplacedFile, AnOldFileIsReplacedWholeOnlyWhenComplete) {
    for (const WhileWritten shown : {WhileWritten::hidden, WhileWritten::growing}) {
        TempFolder folder;
        const std::string path = folder / "out.gif";
        write_all(path, "old");
        chmod(path.c_str(), 0640);
        const ino_t old_inode = inode_of(path);
        ReplacedFile output;
        std::optional<FileError> error;
        std::FILE* file = output.create(path, "GIF", shown, error);
        ASSERT_NE(file, nullptr) << text_of(error);
        ASSERT_TRUE(write_and_close(file, "new"));
        EXPECT_EQ(read_all(path), "old");  // until it is complete
        EXPECT_EQ(inode_of(path), old_inode);
        ASSERT_TRUE(output.commit(error)) << text_of(error);
        EXPECT_EQ(read_all(path), "new");
        EXPECT_NE(inode_of(path), old_inode);
        struct stat info {};
        stat(path.c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(names_in(folder.path), std::set<std::string>{"out.gif"});
    }
}

TEST(ReplacedFile, ADiscardedFileLeavesTheOldOneAsItWas) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    write_all(path, "precious");
    const ino_t old_inode = inode_of(path);
    {
        ReplacedFile output;
        std::optional<FileError> error;
        std::FILE* file = output.create(path, "recording", WhileWritten::growing, error);
        ASSERT_NE(file, nullptr) << text_of(error);
        ASSERT_TRUE(write_and_close(file, "half"));
        output.discard();
    }
    {
        ReplacedFile abandoned;  // neither committed nor discarded: as good as discarded
        std::optional<FileError> error;
        ASSERT_TRUE(
            write_and_close(abandoned.create(path, "GIF", WhileWritten::hidden, error), "x"));
    }
    EXPECT_EQ(read_all(path), "precious");
    EXPECT_EQ(inode_of(path), old_inode);
    EXPECT_EQ(names_in(folder.path), std::set<std::string>{"out.txt"});
}

TEST(ReplacedFile, ANewFileGrowsInPlaceOrAppearsWhole) {
    TempFolder folder;
    std::optional<FileError> error;
    ReplacedFile growing;
    std::FILE* file = growing.create(folder / "rec.txt", "recording", WhileWritten::growing, error);
    ASSERT_NE(file, nullptr) << text_of(error);
    std::fputs("start 12:00:00.00\n", file);
    std::fflush(file);
    EXPECT_EQ(read_all(folder / "rec.txt"), "start 12:00:00.00\n");  // readable as it grows
    std::fclose(file);
    growing.discard();  // a new file that failed is removed
    EXPECT_FALSE(fs::exists(folder / "rec.txt"));

    ReplacedFile hidden;
    file = hidden.create(folder / "run.gif", "GIF", WhileWritten::hidden, error);
    ASSERT_NE(file, nullptr) << text_of(error);
    ASSERT_TRUE(write_and_close(file, "GIF89a"));
    EXPECT_FALSE(fs::exists(folder / "run.gif"));
    ASSERT_TRUE(hidden.commit(error)) << text_of(error);
    EXPECT_EQ(read_all(folder / "run.gif"), "GIF89a");
    EXPECT_EQ(names_in(folder.path), std::set<std::string>{"run.gif"});
}

TEST(ReplacedFile, ALinkStaysAndItsFileIsReplaced) {
    TempFolder folder;
    fs::create_directory(folder.path / "real");
    write_all(folder / "real/run.gif", "old");
    fs::create_symlink("real/run.gif", folder.path / "link.gif");
    ReplacedFile output;
    std::optional<FileError> error;
    ASSERT_TRUE(write_and_close(
        output.create(folder / "link.gif", "GIF", WhileWritten::hidden, error), "new"));
    ASSERT_TRUE(output.commit(error)) << text_of(error);
    EXPECT_TRUE(fs::is_symlink(folder.path / "link.gif"));
    EXPECT_EQ(read_all(folder / "real/run.gif"), "new");
    EXPECT_EQ(names_in(folder.path / "real"), std::set<std::string>{"run.gif"});
}

TEST(ReplacedFile, ADeviceIsWrittenAsItStandsAndNeverRemoved) {
    ReplacedFile output;
    std::optional<FileError> error;
    std::FILE* file = output.create("/dev/null", "GIF", WhileWritten::hidden, error);
    ASSERT_NE(file, nullptr) << text_of(error);
    ASSERT_TRUE(write_and_close(file, "x"));
    output.discard();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ReplacedFile, WhatCannotBeWrittenIsNamedWithTheReason) {
    TempFolder folder;
    std::optional<FileError> error;
    ReplacedFile output;
    EXPECT_EQ(output.create(folder.path.string(), "GIF", WhileWritten::hidden, error), nullptr);
    EXPECT_EQ(text_of(error), "cannot write GIF '" + folder.path.string() + "': Is a directory");
    EXPECT_EQ(output.create(folder / "no/run.gif", "recording", WhileWritten::growing, error),
              nullptr);
    EXPECT_EQ(text_of(error),
              "cannot write recording '" + folder / "no/run.gif" + "': No such file or directory");
    EXPECT_TRUE(names_in(folder.path).empty());
}

struct CheckCase {
    const char* name;
    Command command;
    std::string error;  // "" when the outputs pass
};

TEST(CheckOutputs, EachOutputCanBeWrittenAndNamesAFileOfItsOwn) {
    TempFolder folder;
    const std::string dir = folder.path.string();
    write_all(folder / "jump.txt", "key 300 space\n");
    fs::create_hard_link(folder.path / "jump.txt", folder.path / "same-jump.txt");
    fs::create_directory(folder.path / "sub");
    fs::create_directory(folder.path / "old-capture");
    write_all(folder / "old-capture/frames.csv", "frame\n");
    fs::create_directory(folder.path / "old-frames");
    write_all(folder / "old-frames/000001.png", "png");
    fs::create_directory(folder.path / "mine");
    write_all(folder / "mine/notes.txt", "mine");
    write_all(folder / "a-file", "x");
    auto headless = [&](std::string record, std::string capture, std::string gif) {
        Command c = headless_command(dir + "/jump.txt", std::move(record));
        c.capture = std::move(capture);
        c.gif = std::move(gif);
        return c;
    };
    const CheckCase cases[] = {
        {"all apart", headless(dir + "/r.txt", dir + "/frames", dir + "/run.gif"), ""},
        {"beside a user's own files", headless("", dir + "/mine", ""), ""},
        {"devices for both", headless("/dev/null", "", "/dev/null"), ""},
        {"the script itself", headless(dir + "/jump.txt", "", ""),
         "--script and --record name the same file '" + dir + "/jump.txt'"},
        {"the script by a hard link", headless(dir + "/same-jump.txt", "", ""),
         "--script and --record name the same file '" + dir + "/same-jump.txt'"},
        {"the script spelled otherwise", headless("", "", dir + "/sub/../jump.txt"),
         "--script and --gif name the same file '" + dir + "/sub/../jump.txt'"},
        {"two outputs, neither made yet", headless(dir + "/x", "", dir + "/./x"),
         "--record and --gif name the same file '" + dir + "/./x'"},
        {"an output for the capture folder", headless(dir + "/frames", dir + "/frames", ""),
         "--record and --capture name the same file '" + dir + "/frames'"},
        {"a file of the capture", headless("", dir + "/sub", dir + "/sub/000001.png"),
         "--gif names '" + dir + "/sub/000001.png', a file of the capture in '" + dir + "/sub'"},
        {"the capture's table", headless(dir + "/sub/frames.csv", dir + "/sub", ""),
         "--record names '" + dir + "/sub/frames.csv', a file of the capture in '" + dir + "/sub'"},
        {"another run's table", headless("", dir + "/old-capture", ""),
         "capture folder '" + dir + "/old-capture' holds the frames of another run ('" + dir +
             "/old-capture/frames.csv'): name a new or an empty folder"},
        {"another run's frame", headless("", dir + "/old-frames", ""),
         "capture folder '" + dir + "/old-frames' holds the frames of another run ('" + dir +
             "/old-frames/000001.png'): name a new or an empty folder"},
        {"a capture under a file", headless("", dir + "/a-file/frames", ""),
         "cannot make capture folder '" + dir + "/a-file/frames': Not a directory"},
        {"a capture that is a file", headless("", dir + "/a-file", ""),
         "cannot make capture folder '" + dir + "/a-file': Not a directory"},
        {"a recording in no folder", headless(dir + "/no/r.txt", "", ""),
         "cannot write recording '" + dir + "/no/r.txt': No such file or directory"},
        {"a recording that is a folder", headless(dir + "/sub", "", ""),
         "cannot write recording '" + dir + "/sub': Is a directory"},
        {"a GIF under a file", headless("", "", dir + "/a-file/run.gif"),
         "cannot write GIF '" + dir + "/a-file/run.gif': Not a directory"},
    };
    const std::set<std::string> before = names_in(folder.path);
    for (const CheckCase& c : cases)
        EXPECT_EQ(check_outputs(c.command), c.error) << c.name;
    // The window's replay is an input as the script is.
    Command window;
    window.replay = dir + "/jump.txt";
    window.capture = dir + "/jump.txt";
    EXPECT_EQ(check_outputs(window),
              "cannot make capture folder '" + dir + "/jump.txt': Not a directory");
    EXPECT_EQ(names_in(folder.path), before);  // the checks write nothing
}

// A capture that cannot write a frame removes every file and folder it made, and nothing else.
TEST(CaptureFiles, AFailedCaptureLeavesNothingOfItself) {
    const std::vector<ColorIndex> black(kScreenWidthPx * kScreenHeightPx);
    const Frame frame{black.data(), {}};
    TempFolder folder;
    write_all(folder / "mine.txt", "mine");
    const std::string capture_folder = folder / "deep/frames";
    {
        FrameCapture capture(capture_folder);
        EXPECT_FALSE(fs::exists(folder.path / "deep"));  // nothing before the first frame
        capture.wait_started({WaitKind::pause, 1, 0, frame});
        EXPECT_EQ(names_in(capture_folder), (std::set<std::string>{"000001.png", "frames.csv"}));
        // Another writer takes the next frame's name: the capture never writes over it.
        write_all(capture_folder + "/000002.png", "not the capture's");
        capture.wait_started({WaitKind::pause, 1, ms(10), frame});
        capture.finish();
        EXPECT_EQ(capture.error(), "capture folder '" + capture_folder +
                                       "' holds the frames of another run ('" + capture_folder +
                                       "/000002.png'): name a new or an empty folder");
    }
    EXPECT_EQ(names_in(capture_folder), std::set<std::string>{"000002.png"});
    EXPECT_EQ(read_all(capture_folder + "/000002.png"), "not the capture's");
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"deep", "mine.txt"}));

    // With nothing in the way the folders made go too.
    fs::remove(capture_folder + "/000002.png");
    fs::remove(capture_folder);
    fs::remove(folder.path / "deep");
    {
        FrameCapture capture(capture_folder);
        capture.wait_started({WaitKind::pause, 1, 0, frame});
        write_all(capture_folder + "/000002.png", "x");
        capture.wait_started({WaitKind::pause, 1, ms(10), frame});
        fs::remove(capture_folder + "/000002.png");
        capture.finish();
        EXPECT_NE(capture.error(), "");
    }
    EXPECT_EQ(names_in(folder.path), std::set<std::string>{"mine.txt"});
}

// The command as the program runs it, on the headless platform.
struct Ran {
    int status = -1;
    std::string errors;
};

Ran run_headless_command(const Command& command) {
    testing::internal::CaptureStderr();
    Ran ran;
    ran.status = run_command(
        command, [] { return std::unique_ptr<Platform>(); }, "test");
    ran.errors = testing::internal::GetCapturedStderr();
    return ran;
}

TEST(RecordOutput, AFileThatCannotTakeTheFirstLineEndsTheRunBeforeItStarts) {
    TempFolder folder;
    write_all(folder / "jump.txt", "key 300 space\n");
    write_all(folder / "old.gif", "old");
    Command command = headless_command(folder / "jump.txt", "/dev/full");
    command.capture = folder / "frames";
    command.gif = folder / "old.gif";
    const Ran ran = run_headless_command(command);
    EXPECT_EQ(ran.status, kExitUsage);
    EXPECT_EQ(ran.errors, "plummet: cannot write recording '/dev/full': No space left on device\n");
    // Not one frame was captured, and the old GIF is as it was.
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"jump.txt", "old.gif"}));
    EXPECT_EQ(read_all(folder / "old.gif"), "old");
}

TEST(RecordOutput, ARunRecordedReplacesTheOldFileWhole) {
    TempFolder folder;
    write_all(folder / "jump.txt", "start 08:30:00.00\nkey 300 space\n");
    write_all(folder / "rec.txt", "precious");
    const ino_t old_inode = inode_of(folder / "rec.txt");
    const Ran ran = run_headless_command(headless_command(folder / "jump.txt", folder / "rec.txt"));
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(script_lines_of(read_all(folder / "rec.txt")), "start 08:30:00.00\nkey 300 space\n");
    EXPECT_NE(inode_of(folder / "rec.txt"), old_inode);
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"jump.txt", "rec.txt"}));
}

// Runs the headless command with the process's file size limit at the given bytes, its signal
// ignored, so that a write past it fails with "File too large"; the limit is put back after.
int run_with_file_size_limit(const Command& command, rlim_t limit_bytes) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limit_bytes;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = run_command(
        command, [] { return std::unique_ptr<Platform>(); }, "test");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    return status;
}

// The file size limit (its signal ignored) makes the recording's second line fail: the old
// file stays as it was and the new one goes. (The message, "File too large", goes to the test's
// own standard error: a captured one would be a file under the same limit.)
TEST(RecordOutput, AFailureMidRunLeavesTheOldFileAsItWas) {
    TempFolder folder;
    write_all(folder / "jump.txt", "key 300 space\nkey 900 left\n");
    write_all(folder / "rec.txt", "precious");
    const Command command = headless_command(folder / "jump.txt", folder / "rec.txt");
    const int status =
        run_with_file_size_limit(command, std::string("start 12:00:00.00\n").size() + 4);
    EXPECT_EQ(status, kExitUsage);
    EXPECT_EQ(read_all(folder / "rec.txt"), "precious");
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"jump.txt", "rec.txt"}));
}

// A GIF whose writing fails (the file size limit, its signal ignored) leaves the old file of its
// name as it was, and nothing of itself.
TEST(GifFile, AFailedExportLeavesTheOldFileAsItWas) {
    TempFolder folder;
    write_all(folder / "jump.txt", "key 300 space\n");
    write_all(folder / "old.gif", "precious");
    Command command = headless_command(folder / "jump.txt");
    command.gif = folder / "old.gif";
    const int status = run_with_file_size_limit(command, 16 * 1024);  // less than the first image
    EXPECT_EQ(status, kExitUsage);
    EXPECT_EQ(read_all(folder / "old.gif"), "precious");
    EXPECT_EQ(names_in(folder.path), (std::set<std::string>{"jump.txt", "old.gif"}));
}

#ifdef __linux__
// An old file replaced by a whole run, once as a GIF, once as a recording, and once as a GIF
// through a link into another folder.
struct ReplacedOutput {
    const char* what;
    const char* script;
    std::string Command::*option;
    bool through_link;
};
constexpr const char* kGifScript = "key 300 space\n";
const ReplacedOutput kReplacedOutputs[] = {
    {"GIF", kGifScript, &Command::gif, false},
    {"recording", "start 08:30:00.00\nkey 300 space\n", &Command::record, false},
    {"GIF", kGifScript, &Command::gif, true},
};

// The file named and the file it is (a link's target when through one).
struct OutputPaths {
    std::string named;
    std::string target;
};

OutputPaths make_old_output(const TempFolder& folder, const ReplacedOutput& output) {
    if (!output.through_link) {
        write_all(folder / "old.out", "precious");
        return {folder / "old.out", folder / "old.out"};
    }
    fs::create_directory(folder.path / "elsewhere");
    write_all(folder / "elsewhere/real.out", "precious");
    fs::create_symlink(folder.path / "elsewhere/real.out", folder.path / "old.out");
    return {folder / "old.out", folder / "elsewhere/real.out"};
}

// The case's headless run, whose output names the old file ("precious").
struct ReplacingRun {
    OutputPaths paths;
    Command command;
};

ReplacingRun replacing_run(const TempFolder& folder, const ReplacedOutput& output) {
    write_all(folder / "jump.txt", output.script);
    ReplacingRun run{make_old_output(folder, output), headless_command(folder / "jump.txt")};
    run.command.*output.option = run.paths.named;
    return run;
}

std::string canonical_of(const std::string& path) {
    return fs::weakly_canonical(path).string();
}

// The new file's data is synced whole before it is renamed over the old one, and the folder
// that holds the name is synced after.
TEST(ReplacedFile, TheDataIsOnTheDiskBeforeTheOldFileIsReplaced) {
    for (const ReplacedOutput& output : kReplacedOutputs) {
        SCOPED_TRACE(std::string(output.what) + (output.through_link ? " through a link" : ""));
        TempFolder folder;
        const auto [paths, command] = replacing_run(folder, output);
        FileCallLog log;
        const Ran ran = run_headless_command(command);
        ASSERT_EQ(ran.status, 0) << ran.errors;
        ASSERT_TRUE(read_all(paths.target) != "precious") << "the old file is still there";
        const auto final_size = static_cast<off_t>(fs::file_size(paths.target));
        const std::string target = canonical_of(paths.target);
        const std::string target_folder = fs::path(target).parent_path().string();

        const std::vector<FileCall> calls = log.calls();
        size_t renamed = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].call == "rename" && canonical_of(calls[i].to) == target) renamed = i;
        }
        ASSERT_LT(renamed, calls.size()) << "no rename over the old file";
        const std::string written = canonical_of(calls[renamed].path);
        EXPECT_EQ(fs::path(written).parent_path().string(), target_folder);
        // The file synced is the one renamed: by its inode, which it has before any name.
        struct stat renamed_file {};
        ASSERT_EQ(stat(target.c_str(), &renamed_file), 0);
        bool synced_whole = false;
        for (size_t i = 0; i < renamed; ++i) {
            if (calls[i].call == "fsync" && calls[i].inode == renamed_file.st_ino)
                synced_whole = calls[i].size_bytes == final_size;
        }
        EXPECT_TRUE(synced_whole) << written << " was not synced with its " << final_size
                                  << " bytes before its rename";
        bool folder_synced = false;
        for (size_t i = renamed + 1; i < calls.size(); ++i) {
            folder_synced |= calls[i].call == "fsync" && calls[i].path == target_folder;
        }
        EXPECT_TRUE(folder_synced) << target_folder << " was not synced after the rename";
    }
}

// A sync that fails is a write that failed: the message, the old file as it was, nothing of the
// new one, and the run's status of a failed output.
TEST(ReplacedFile, AFailedSyncLeavesTheOldFileAsItWas) {
    for (const ReplacedOutput& output : kReplacedOutputs) {
        SCOPED_TRACE(std::string(output.what) + (output.through_link ? " through a link" : ""));
        TempFolder folder;
        const auto [paths, command] = replacing_run(folder, output);
        const fs::path target_folder = fs::path(paths.target).parent_path();
        const std::set<std::string> before = names_in(folder.path);
        const std::set<std::string> before_in_target_folder = names_in(target_folder);
        FileCallLog log;
        log.fail_file_syncs_in(canonical_of(target_folder.string()));
        const Ran ran = run_headless_command(command);
        EXPECT_EQ(ran.status, kExitUsage);
        EXPECT_EQ(ran.errors, "plummet: cannot write " + std::string(output.what) + " '" +
                                  paths.named + "': Input/output error\n");
        EXPECT_TRUE(read_all(paths.target) == "precious") << "the old file was replaced";
        EXPECT_EQ(names_in(folder.path), before);
        EXPECT_EQ(names_in(target_folder), before_in_target_folder);
        for (const FileCall& call : log.calls()) {
            EXPECT_FALSE(call.call == "rename" &&
                         canonical_of(call.to) == canonical_of(paths.target))
                << call.path << " was renamed over the old file";
        }
    }
}
#endif

}  // namespace
