// Folders and new files the program makes for what it writes: a capture's folder and the replays
// folder, each made with its missing parents, the files made in them (the one place a new file
// is made), the tests on paths that the checks before a run need, and the path helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Who may enter the folders made: everyone the umask allows, or the user alone (the replays).
enum class FolderAccess : unsigned { shared = 0777, user_only = 0700 };

// Makes the folder and each missing parent; true when it is a folder afterwards. On failure
// errno holds the reason (ENOTDIR when something that is no folder stands in the way).
bool make_folders(const std::string& path, FolderAccess access);

// A new file for writing in binary, made only where nothing has its name (not even a link planted
// in its place), so that it never writes over a file; no child process inherits it. Null with
// the reason in errno.
std::FILE* create_new_file(const std::string& path, FolderAccess access);

// The mode of a new file the program writes for the user: everyone the umask allows.
inline constexpr unsigned kNewFileMode = 0666;

bool is_folder(const std::string& path);

// The nearest part of the path that exists ("." for a relative path none of whose parts does).
std::string nearest_existing(const std::string& path);

// The path without the separators that end it ("a/b/" is "a/b"; "/" stays).
std::string trimmed(const std::string& path);

// Which separators a path is read with: this system's, or either system's (a path named in a
// window title may come from the other system's recording).
enum class Separators : uint8_t { this_system, either };

// The path's folder ("." for a bare name) and its last part.
std::string parent_of(const std::string& path);
std::string last_part(const std::string& path, Separators separators = Separators::this_system);
