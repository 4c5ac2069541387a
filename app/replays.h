// The replays folder: every run played in the window kept as a script in the user's data folder
// ($XDG_DATA_HOME/plummet/replays, by default ~/.local/share/plummet/replays; on Windows
// %LOCALAPPDATA%\plummet\replays), named by the date and time of its start and by its outcome;
// the newest 100 are kept. The folder is the program's own keeping: nothing that goes wrong
// with it fails a run, and nothing in it but the program's own recordings is ever removed.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "app/jump_outcome.h"
#include "app/recording.h"
#include "app/run_outputs.h"
#include "runtime/run_observer.h"

inline constexpr int kReplaysKept = 100;

// The folder, made below the user's data folder if missing; empty with the reason in error when
// there is none to be had. The data folder itself ($XDG_DATA_HOME, or $HOME, whose
// .local/share is made) must exist: a home that is not there is not made.
std::string replays_folder(std::string& error);
// Where the folder is, without making it; empty with the reason in error when nothing names it.
std::string replays_folder_path(std::string& error);

// A new file in the folder for a run started at the given time, named
// YYYY-MM-DD_HH-MM-SS_unfinished.txt, with -2, -3, ... after the time while any recording of
// that name, whatever its outcome, is there; null with the reason in error when it cannot be
// made.
struct KeptReplayFile {
    std::FILE* file = nullptr;
    std::string path;
};
KeptReplayFile create_replay_file(const std::string& folder, std::time_t started,
                                  std::string& error);

// Renames the closed file to its outcome ("landed", "crashed", "quit", "error") in place of
// "unfinished", never over another file: when the name is taken (a run of another plummet
// started in the same second), by the next free -N. The new path, or empty with the reason in
// error.
std::string name_replay_outcome(const std::string& path, const std::string& outcome,
                                std::string& error);

// Removes the oldest recordings of the folder beyond the newest kept, newest by when they were
// last written (the file's time, which a time zone change does not move, unlike the local time
// of the name; equal times by name). Only regular files named exactly as the program names
// recordings are counted or removed, never a link, a folder or anything else; the recording
// named spared (a file name in the folder: the one just made) is counted and kept.
void prune_replays(const std::string& folder, int kept = kReplaysKept,
                   const std::string& spared = {});

// Keeps each run it follows in the folder, from the run's first frame (a run that never shows
// one, having no display, is no jump to keep): the run's recording written to a new file and
// named by the outcome at the end, the oldest beyond the newest kept removed. A file that could
// not be written whole is removed, so that none is left that would replay another jump; what
// went wrong is told once, naming the folder.
class ReplayKeeper final : public JumpKeeper {
  public:
    using Clock = std::time_t (*)();
    // An empty folder keeps nothing. The clock names the files.
    explicit ReplayKeeper(std::string folder, Clock clock = nullptr);

    void run_started(const TimeOfDay& start_time) override;
    void wait_started(const WaitStart& wait) override;
    void key_taken(const TakenKey& key) override;

    // Ends the run: its file closed and named by the outcome, or removed.
    void end_run(JumpOutcome outcome) override;
    // What went wrong in keeping the runs, once: empty when nothing did, or when told before.
    std::string take_warning() override;
    // Where the last run ended up, empty when it is not kept.
    const std::string& kept_path() const { return kept_path_; }

  private:
    void warn(const std::string& message);
    void drop_file();

    std::string folder_;
    Clock clock_;
    std::unique_ptr<Recording> recording_;  // the run's, for its file alone
    KeptReplayFile file_;
    bool tried_ = false;
    std::string kept_path_;
    std::string warning_;
    bool warned_ = false;
};
