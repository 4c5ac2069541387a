#include "app/replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Makes each missing folder of the path, private to the user as the XDG base directories ask.
bool make_private_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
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
    if (!make_private_folders(folder)) {
        error = "cannot make '" + folder + "': " + std::strerror(errno);
        return {};
    }
    return folder;
}

ReplayFile create_replay_file(const std::string& folder, std::time_t started, std::string& error) {
    std::tm local{};
    localtime_r(&started, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    for (int n = 1; n <= 100; ++n) {
        std::string path = folder + "/" + stamp;
        if (n > 1) path += "-" + std::to_string(n);
        path += kUnfinished;
        // O_EXCL: a recording never overwrites another, nor follows a link planted in its place.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        std::FILE* file = fdopen(fd, "w");
        if (file == nullptr) {
            close(fd);
            break;
        }
        return {file, std::move(path)};
    }
    error = "cannot make a recording in '" + folder + "': " + std::strerror(errno);
    return {};
}

bool name_replay_outcome(const std::string& path, const std::string& outcome) {
    if (!path.ends_with(kUnfinished)) return false;
    const std::string named =
        path.substr(0, path.size() - kUnfinished.size()) + "_" + outcome + ".txt";
    // Never over another recording (one of another plummet started in the same second).
    return renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0;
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
        unlink((folder + "/" + names[i]).c_str());
}
