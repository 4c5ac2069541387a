#include "app/output_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/capture_names.h"
#include "app/files/files.h"
#include "app/folders.h"
#include "message/report.h"

namespace {

namespace fs = std::filesystem;

std::string message(const std::string& what, const std::string& path, int error) {
    return FileError{"cannot write " + what, path, error}.text();
}

bool is_device(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFCHR;
}

// Whether two paths name one file: by the file itself where both exist, else by the same name
// in the same folder, however either is spelled.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    const bool a_exists = fs::exists(a, error);
    const bool b_exists = fs::exists(b, error);
    if (a_exists != b_exists) return false;
    if (a_exists) return fs::equivalent(a, b, error);
    return last_part(a) == last_part(b) && fs::equivalent(parent_of(a), parent_of(b), error);
}

// The message for a file with other hard links: a new file taking one name would leave the
// others with the old bytes, and writing it in place could not be whole or nothing. Names the
// other links found beside it.
std::string linked_message(const std::string& what, const std::string& path, uintmax_t links) {
    constexpr size_t kNamesShown = 3;
    std::vector<std::string> names;
    std::error_code error;
    // The folder as the user named it, unless a link leads elsewhere.
    std::string target;
    if (files::followed_link(path, target) != 0) target = path;
    const std::string folder = parent_of(target);
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == last_part(target) ||
            entry->symlink_status(error).type() != fs::file_type::regular)
            continue;
        if (fs::equivalent(entry->path(), target, error)) names.push_back(name);
    }
    const uintmax_t others = links - 1;
    std::string text = "cannot write " + what + " " + quoted_path(path) + ": the file has " +
                       std::to_string(others) + (others == 1 ? " other name" : " other names") +
                       " (hard links";
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += (i == 0 ? ": " : ", ") +
                quoted_path(folder == "." ? names[i] : folder + "/" + names[i]);
    if (names.empty()) {
        text += " elsewhere";
    } else if (names.size() > kNamesShown || names.size() < others) {
        text += ", ...";
    }
    return text + "), which would keep the old bytes; remove them or name another file";
}

// Why the lock keeps the file from being replaced, or the folder from taking it.
std::string locked_message(const std::string& what, const std::string& path, files::Lock lock,
                           const std::string& folder) {
    const std::string start = "cannot write " + what + " " + quoted_path(path) + ": ";
    const std::string its_folder = "its folder " + quoted_path(folder);
    switch (lock) {
        case files::Lock::none:
            break;
        case files::Lock::append_only:
            return start + (folder.empty() ? "the file is append-only (chattr +a), which no new "
                                             "file can replace"
                                           : its_folder +
                                                 " is append-only (chattr +a): no file "
                                                 "can be renamed into it");
        case files::Lock::immutable:
            return start + (folder.empty() ? "the file" : its_folder) + " is immutable (chattr +i)";
        case files::Lock::mount_point:
            return start +
                   "the file is mounted in place (a bind mount), which no new file can "
                   "replace";
        case files::Lock::sticky_other:
            return start + "the file is another user's, in a sticky folder: only they may " +
                   "replace it";
    }
    return {};
}

// Why a file output could not be written, or "" when it can: an existing file must take writes
// and its folder a file beside it; a new one needs a folder that takes files.
std::string check_file_output(const std::string& path, const std::string& what) {
    if (const int fd = files::named_descriptor(path); fd >= 0) {
        const int refused = files::descriptor_writable(fd);
        return refused == 0 ? std::string() : message(what, path, refused);
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        const auto type = info.st_mode & S_IFMT;
        if (type == S_IFDIR) return message(what, path, EISDIR);
        if (type == S_IFREG) {
            std::string target;
            if (files::real_path(path, target) != 0) target = path;
            if (const files::Lock lock = files::replace_lock(target); lock != files::Lock::none)
                return locked_message(what, path, lock, {});
        }
        if (!files::may_write(path)) return message(what, path, errno);
        if (type == S_IFREG) {
            // The file written beside it goes where a link leads.
            std::string target;
            if (files::real_path(path, target) != 0) target = path;
            // The folder as the user named it, unless a link leads elsewhere.
            std::string linked;
            if (files::followed_link(path, linked) != 0) linked = path;
            if (const files::Lock lock = files::folder_lock(parent_of(linked));
                lock != files::Lock::none)
                return locked_message(what, path, lock, parent_of(linked));
            if (!files::may_enter(parent_of(target))) return message(what, path, errno);
            if (info.st_nlink > 1) return linked_message(what, path, info.st_nlink);
        }
        return {};
    }
    if (errno != ENOENT) return message(what, path, errno);
    // A link to nothing: writing would make a file where it points, out of sight.
    if (files::is_dangling_link(path)) return message(what, path, ENOENT);
    const std::string folder = parent_of(path);
    if (stat(folder.c_str(), &info) != 0) return message(what, path, errno);
    if ((info.st_mode & S_IFMT) != S_IFDIR) return message(what, path, ENOTDIR);
    // A new recording grows under its name; a GIF is renamed into the folder once whole.
    const files::Lock lock = files::folder_lock(folder);
    if (lock == files::Lock::immutable || (lock == files::Lock::append_only && what == "GIF"))
        return locked_message(what, path, lock, folder);
    if (!files::may_enter(folder)) return message(what, path, errno);
    return {};
}

// Why frames could not be captured in the folder, or "".
std::string check_capture_folder(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if ((info.st_mode & S_IFMT) != S_IFDIR)
            return FileError{"cannot make capture folder", path, ENOTDIR}.text();
        if (!files::may_enter(path))
            return FileError{"cannot write capture folder", path, errno}.text();
        if (const std::string held = capture_file_in(path); !held.empty()) {
            return held_frames_message(path, held);
        }
        return {};
    }
    const int reason = errno;
    auto refused = [&](int error) {
        return FileError{"cannot make capture folder", path, error}.text();
    };
    if (reason != ENOENT) return refused(reason);
    const std::string nearest = nearest_existing(path);
    if (!is_folder(nearest)) return refused(ENOTDIR);
    if (!files::may_enter(nearest)) return refused(errno);
    return {};
}

struct NamedPath {
    const char* option;
    const std::string* path;
};

}  // namespace

std::string check_outputs(const Command& command) {
    // No output may be another's file, the capture folder or one of its frames, nor the input.
    const NamedPath files[] = {{"--script", &command.script},
                               {"--replay", &command.replay},
                               {"--record", &command.record},
                               {"--gif", &command.gif}};
    constexpr size_t kFirstOutput = 2;
    for (size_t i = kFirstOutput; i < std::size(files); ++i) {
        const std::string& output = *files[i].path;
        if (output.empty() || is_device(output)) continue;
        for (size_t j = 0; j < i; ++j) {
            const std::string& other = *files[j].path;
            if (!other.empty() && same_file(output, other)) {
                return std::string(files[j].option) + " and " + files[i].option +
                       " name the same file " + quoted_path(output);
            }
        }
        if (command.capture.empty()) continue;
        std::error_code error;
        if (same_file(output, command.capture)) {
            return std::string(files[i].option) + " and --capture name the same file " +
                   quoted_path(output);
        }
        if (is_capture_file_name(last_part(output)) &&
            fs::equivalent(parent_of(output), command.capture, error)) {
            return std::string(files[i].option) + " names " + quoted_path(output) +
                   ", a file of the capture in " + quoted_path(command.capture);
        }
    }
    if (!command.record.empty()) {
        if (std::string error = check_file_output(command.record, "recording"); !error.empty())
            return error;
    }
    if (!command.gif.empty()) {
        if (std::string error = check_file_output(command.gif, "GIF"); !error.empty()) return error;
    }
    if (!command.capture.empty()) return check_capture_folder(command.capture);
    return {};
}
