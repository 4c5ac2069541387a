// The recording of a run: its keys as a script, written line by line as the run takes them and
// flushed at once, so that a run stopped by a closed window, a signal or a crash leaves a valid
// script of everything up to then; and kept in memory for watching the run again.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/run_observer.h"
#include "runtime/timeline.h"

class Recording final : public RunObserver {
  public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes the run to the file too, from its start (what was recorded so far first); the
    // recording closes it. path names it in messages.
    void add_file(std::FILE* file, std::string path);

    void run_started(const TimeOfDay& start_time) override;
    void key_taken(const TakenKey& key) override;

    // Closes the files.
    void finish();
    // The run as recorded, to watch it again, and as the script's text.
    const RunScript& script() const { return script_; }
    const std::string& text() const { return lines_; }
    // Empty while every line was written, else what went wrong (the first failure).
    const std::string& error() const { return error_; }
    // The same for the file added under that path: its first failure, or the recording's own.
    const std::string& error_of(const std::string& path) const;

  private:
    struct Output {
        std::FILE* file = nullptr;
        std::string path;
        std::string error;
    };
    void write(const std::string& line);
    void write_to(Output& out, const std::string& text);

    std::vector<Output> outputs_;
    bool started_ = false;
    RunScript script_;
    std::string lines_;  // everything written so far
    std::string error_;
    std::string unnamed_error_;  // a key-down that could not be written
};
