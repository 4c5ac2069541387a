#include "app/replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUnfinished = "_unfinished.txt";
constexpr std::string_view kOutcomes[] = {"unfinished", "landed", "crashed", "quit", "error"};

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
// A drive ("C:") is not made.
int make_one_folder(const std::string& path) {
    return path.size() == 2 && path[1] == ':' ? 0 : _mkdir(path.c_str());
}
bool is_folder(const std::string& path) {
    struct _stat info {};
    return _stat(path.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
}
#else
constexpr const char* kSeparators = "/";
// Private to the user, as the XDG base directories ask.
int make_one_folder(const std::string& path) {
    return mkdir(path.c_str(), 0700);
}
bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
#endif

// Makes each missing folder of the path.
bool make_folders(const std::string& path) {
    for (size_t slash = path.find_first_of(kSeparators, 1);;
         slash = path.find_first_of(kSeparators, slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && make_one_folder(part) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    if (is_folder(path)) return true;
    errno = ENOTDIR;
    return false;
}

// A new file, made only when there is none of its name (nor a link planted in its place), for
// writing; no child process inherits it.
std::FILE* create_new_file(const std::string& path) {
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYY-MM-DD_HH-MM-SS[-N]_OUTCOME.txt
bool is_recording_name(std::string_view name) {
    constexpr std::string_view kPattern = "dddd-dd-dd_dd-dd-dd";
    if (name.size() < kPattern.size() + 5) return false;
    for (size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : name[i] != kPattern[i]) return false;
    }
    std::string_view rest = name.substr(kPattern.size());
    if (rest.starts_with("-")) {
        const size_t end = rest.find('_');
        if (end == std::string_view::npos || !is_digits(rest.substr(1, end - 1))) return false;
        rest.remove_prefix(end);
    }
    if (!rest.starts_with("_") || !rest.ends_with(".txt")) return false;
    const std::string_view outcome = rest.substr(1, rest.size() - 5);
    return std::find(std::begin(kOutcomes), std::end(kOutcomes), outcome) != std::end(kOutcomes);
}

}  // namespace

std::string replays_folder(std::string& error) {
    const std::string folder = replays_folder_path(error);
    if (folder.empty()) return {};
    if (!make_folders(folder)) {
        error = "cannot make '" + folder + "': " + std::strerror(errno);
        return {};
    }
    return folder;
}

std::string replays_folder_path(std::string& error) {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') {
        error = "LOCALAPPDATA names no folder";
        return {};
    }
    const std::string folder = std::string(local) + "\\plummet\\replays";
#else
    std::string data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    if (xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else if (home != nullptr && home[0] == '/') {
        data = std::string(home) + "/.local/share";
    } else {
        error = "neither XDG_DATA_HOME nor HOME names a folder";
        return {};
    }
    const std::string folder = data + "/plummet/replays";
#endif
    return folder;
}

ReplayFile create_replay_file(const std::string& folder, std::time_t started, std::string& error) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &started);
#else
    localtime_r(&started, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    for (int n = 1; n <= 100; ++n) {
        std::string path = folder + "/" + stamp;
        if (n > 1) {
            path += '-';
            path += std::to_string(n);
        }
        path += kUnfinished;
        // A recording never overwrites another.
        std::FILE* file = create_new_file(path);
        if (file == nullptr && errno == EEXIST) continue;
        if (file == nullptr) break;
        return {file, std::move(path)};
    }
    error = "cannot make a recording in '" + folder + "': " + std::strerror(errno);
    return {};
}

std::string outcome_path(const std::string& path, const std::string& outcome) {
    if (!path.ends_with(kUnfinished)) return {};
    return path.substr(0, path.size() - kUnfinished.size()) + "_" + outcome + ".txt";
}

bool name_replay_outcome(const std::string& path, const std::string& outcome) {
    const std::string named = outcome_path(path, outcome);
    if (named.empty()) return false;
    // Never over another recording (one of another plummet started in the same second).
#ifdef _WIN32
    return std::rename(path.c_str(), named.c_str()) == 0;  // Windows' never replaces
#else
    return renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0;
#endif
}

void prune_replays(const std::string& folder, int kept) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (is_recording_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    if (static_cast<int>(names.size()) <= kept) return;
    std::sort(names.begin(), names.end());  // the date and time lead: oldest first
    const size_t excess = names.size() - static_cast<size_t>(kept);
    for (size_t i = 0; i < excess; ++i)
        std::remove((folder + "/" + names[i]).c_str());
}
