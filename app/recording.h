// The recording of a run: its keys as a script, written line by line as the run takes them and
// flushed at once, so that a run stopped by a closed window, a signal or a crash leaves a valid
// script of everything up to then; and kept in memory for watching the run again. The window
// and the page record with it; only the window's has files.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "message/report.h"
#include "runtime/run_observer.h"
#include "runtime/timeline.h"
#include "script/recording_check.h"

// Where a recording's lines go as they are taken, besides memory.
class RecordingSink {
  public:
    virtual ~RecordingSink() = default;
    // Writes and flushes the text; nothing, or what went wrong.
    virtual std::optional<FileError> write(const std::string& text) = 0;
    virtual std::optional<FileError> close() = 0;
    // What messages name it by.
    virtual const std::string& path() const = 0;
};

// The program that makes the recordings, as their first line names it: "plummet 1.0.0".
std::string recording_program();

class Recording final : public RunObserver {
  public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes the run to the output too, from its start (what was recorded so far first).
    void add_sink(std::unique_ptr<RecordingSink> sink);
    // The same for a file opened for writing, which the recording closes; path names it in
    // messages (record_output.cpp).
    void add_file(std::FILE* file, std::string path);

    void run_started(const TimeOfDay& start_time) override;
    void wait_started(const WaitStart& wait) override;
    void key_taken(const TakenKey& key) override;

    // Writes the last line, which says how the run ended (landed, crashed, quit, error) and
    // what it showed; once the run has ended.
    void end(std::string_view outcome);
    // Closes the outputs.
    void finish();
    // The run as recorded, to watch it again, and as the script's text.
    const RunScript& script() const { return script_; }
    const std::string& text() const { return lines_; }
    // Empty while every line was written, else what went wrong (the first failure).
    const std::string& error() const { return error_; }
    // The same for the sink of that path: its first failure, or the recording's own.
    std::string error_of(const std::string& path) const;
    // The first failure of the sink of that path, as data; nothing when it had none.
    std::optional<FileError> file_error_of(const std::string& path) const;

  private:
    struct Output {
        std::unique_ptr<RecordingSink> sink;
        std::optional<FileError> error;
        bool open = true;
    };
    void write(const std::string& line);
    void write_to(Output& out, const std::string& text);
    void failed(Output& out, FileError error);

    std::vector<Output> outputs_;
    RunScript script_;
    FrameDigests frames_;
    int frames_written_ = 0;  // frames whose codes are written
    bool ended_ = false;
    std::string lines_;  // everything written so far
    std::string error_;
    std::string unnamed_error_;  // a key-down that could not be written
};
