// The replays folder: every run played in the window kept as a script in the user's data folder
// ($XDG_DATA_HOME/plummet/replays, by default ~/.local/share/plummet/replays; on Windows
// %LOCALAPPDATA%\plummet\replays), named by the date and time of its start and by its outcome;
// the newest 100 are kept.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

inline constexpr int kReplaysKept = 100;

// The folder, made (with its parents) if missing; empty with the reason in error when there is
// none to be had.
std::string replays_folder(std::string& error);
// Where the folder is, without making it; empty with the reason in error when nothing names it.
std::string replays_folder_path(std::string& error);

// A new file in the folder for a run started at the given time, named
// YYYY-MM-DD_HH-MM-SS_unfinished.txt (with -2, -3, ... after the time when taken); null with
// the reason in error when it cannot be made.
struct ReplayFile {
    std::FILE* file = nullptr;
    std::string path;
};
ReplayFile create_replay_file(const std::string& folder, std::time_t started, std::string& error);

// Renames the closed file to its outcome ("landed", "crashed", "quit", "error") in place of
// "unfinished"; false when it cannot.
bool name_replay_outcome(const std::string& path, const std::string& outcome);
// The name it then has; empty for a path that is not of an unfinished recording.
std::string outcome_path(const std::string& path, const std::string& outcome);

// Removes the oldest recordings of the folder beyond the newest kept; only files named like
// recordings are ever touched.
void prune_replays(const std::string& folder, int kept = kReplaysKept);
