// What a run writes (a recording, a capture, a GIF), checked before anything is written and
// opened only once every check has passed: a refused run leaves every file as it was. A file
// that exists already is replaced whole, by a file written beside it, synced to the disk and
// renamed over it once complete; what a failed output wrote is removed, and nothing it did not
// write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "runtime/run_observer.h"

class Recording;

// How a file shows while it is written.
enum class WhileWritten : uint8_t {
    hidden,   // under its name only once complete (a GIF)
    growing,  // a new file grows under its name, to be read as it is written (a recording)
};

// A file being written that is to become the file of a path. An existing regular file is
// replaced only by commit(), a device or a pipe is written as it stands.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the file to write for path; null with the message ("cannot write WHAT 'path':
    // reason") in error. The caller closes it before commit() or discard().
    std::FILE* create(const std::string& path, const std::string& what, WhileWritten shown,
                      std::string& error);
    // Puts the closed, complete file in place, its data on the disk before it replaces an old
    // file; false with the message in error, the old file as it was.
    bool commit(std::string& error);
    // Removes what was written; an old file stays as it was.
    void discard();

  private:
    // Flushes the temporary file's data to the disk: 0, or the reason.
    int sync_data();
    void close_sync_fd();

    std::string what_;
    std::string path_;     // as the user named it, for messages
    std::string target_;   // the file it becomes (a link's target)
    std::string written_;  // the file written: target_, or a temporary one beside it
    bool made_ = false;    // written_ was made by this output
    int sync_fd_ = -1;     // the temporary file's, to sync it after the caller's stream is closed
};

// The --record file, made at the run's first frame (the display is open by then: a run with no
// display touches no file) and handed to the recording, which writes its first line at once; a
// file that cannot take that line ends the run there (the caller then exits with status 2).
class RecordFile final : public RunObserver {
  public:
    RecordFile(std::string path, Recording& recording)
        : path_(std::move(path)), recording_(recording) {}

    void wait_started(const WaitStart& wait) override;

    // Once the recording is finished: the file put in place, or removed after a failure (an
    // old file of the name stays as it was). "" or the message.
    std::string finish();
    // Whether the file could not be made or take its first line, so that the run ended.
    bool ended_run() const { return ended_run_; }

  private:
    std::string path_;
    Recording& recording_;
    OutputFile output_;
    bool tried_ = false;
    bool ended_run_ = false;
    std::string error_;
};

// The checks of the command's files before anything is written: each output can be written
// (its folder exists and takes files, or the capture folder can be made), none is a folder, no
// two name the same file, none is the script or the replay, and the capture folder holds no
// frames of another run. Empty when all pass, else the one message.
std::string check_outputs(const Command& command);

// Whether the folder holds files of a capture (frames.csv, or a frame's NNNNNN.png); the first
// such name found, else "".
std::string capture_file_in(const std::string& folder);

// A path as messages show it: quoted, with its control characters escaped.
std::string quoted_path(const std::string& path);

// The message for a capture folder that holds another run's file.
std::string held_frames_message(const std::string& folder, const std::string& held);

// The name of a capture's frame (1-based): "000017.png".
std::string capture_frame_name(int frame);
inline constexpr const char* kFramesCsvName = "frames.csv";

// Whether the name is one that a capture writes.
bool is_capture_file_name(const std::string& name);
