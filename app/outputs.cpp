#include "app/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/folders.h"
#include "app/recording.h"
#include "message/printable.h"
#include "runtime/program_end.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
constexpr int kNewFileMode = _S_IREAD | _S_IWRITE;
int open_new(const std::string& path, int mode) {
    return _open(path.c_str(), kCreateFlags, mode);
}
// Flushes a closed file's data to the disk, through a descriptor of its own with write access:
// 0, or the reason.
int sync_closed_file(const std::string& path) {
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return errno;
    const int failed = _commit(fd) == 0 ? 0 : errno;
    _close(fd);
    return failed;
}
int process_id() {
    return _getpid();
}
bool writable(const std::string& path) {
    return _access(path.c_str(), 2) == 0;
}
#else
constexpr int kNewFileMode = 0666;  // less the umask, as any new file
int open_new(const std::string& path, int mode) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
int process_id() {
    return static_cast<int>(getpid());
}
// A folder takes new files when it may be written and entered.
bool writable(const std::string& path) {
    return access(path.c_str(), W_OK) == 0;
}
bool enterable(const std::string& path) {
    return access(path.c_str(), W_OK | X_OK) == 0;
}
// Puts the folder's entries, a rename just made, on the disk; best effort: a file system that
// cannot sync a folder is no error.
void sync_folder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
#endif

std::string message(const std::string& what, const std::string& path, int error) {
    return "cannot write " + what + " " + quoted_path(path) + ": " + std::strerror(error);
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

// Why a file output could not be written, or "" when it can: an existing file must take writes
// and its folder a file beside it; a new one needs a folder that takes files.
std::string check_file_output(const std::string& path, const std::string& what) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        const auto type = info.st_mode & S_IFMT;
        if (type == S_IFDIR) return message(what, path, EISDIR);
        if (!writable(path)) return message(what, path, errno);
#ifndef _WIN32
        if (type == S_IFREG) {
            char* real = realpath(path.c_str(), nullptr);
            const std::string target = real != nullptr ? real : path;
            std::free(real);
            if (!enterable(parent_of(target))) return message(what, path, errno);
        }
#endif
        return {};
    }
    if (errno != ENOENT) return message(what, path, errno);
#ifndef _WIN32
    // A link to nothing: writing would make a file where it points, out of sight.
    if (lstat(path.c_str(), &info) == 0) return message(what, path, ENOENT);
#endif
    const std::string folder = parent_of(path);
    if (stat(folder.c_str(), &info) != 0) return message(what, path, errno);
    if ((info.st_mode & S_IFMT) != S_IFDIR) return message(what, path, ENOTDIR);
#ifndef _WIN32
    if (!enterable(folder)) return message(what, path, errno);
#endif
    return {};
}

// Why frames could not be captured in the folder, or "".
std::string check_capture_folder(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if ((info.st_mode & S_IFMT) != S_IFDIR)
            return "cannot make capture folder " + quoted_path(path) + ": " +
                   std::strerror(ENOTDIR);
#ifndef _WIN32
        if (!enterable(path))
            return "cannot write capture folder " + quoted_path(path) + ": " + std::strerror(errno);
#endif
        if (const std::string held = capture_file_in(path); !held.empty()) {
            return held_frames_message(path, held);
        }
        return {};
    }
    const int reason = errno;
    auto refused = [&](int error) {
        return "cannot make capture folder " + quoted_path(path) + ": " + std::strerror(error);
    };
    if (reason != ENOENT) return refused(reason);
    const std::string nearest = nearest_existing(path);
    if (!is_folder(nearest)) return refused(ENOTDIR);
#ifndef _WIN32
    if (!enterable(nearest)) return refused(errno);
#endif
    return {};
}

struct NamedPath {
    const char* option;
    const std::string* path;
};

}  // namespace

std::string quoted_path(const std::string& path) {
    return quote(path, kPrintablePathChars);
}

std::string held_frames_message(const std::string& folder, const std::string& held) {
    return "capture folder " + quoted_path(folder) + " holds the frames of another run (" +
           quoted_path(held) + "): name a new or an empty folder";
}

std::string capture_frame_name(int frame) {
    char name[24];
    std::snprintf(name, sizeof name, "%06d.png", frame);
    return name;
}

bool is_capture_file_name(const std::string& name) {
    if (name == kFramesCsvName) return true;
    constexpr std::string_view kExtension = ".png";
    if (name.size() < 6 + kExtension.size() || !name.ends_with(kExtension)) return false;
    for (size_t i = 0; i + kExtension.size() < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::string capture_file_in(const std::string& folder) {
    std::error_code error;
    const fs::path table = fs::path(folder) / kFramesCsvName;
    if (fs::exists(table, error)) return table.string();
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (is_capture_file_name(name)) return (fs::path(folder) / name).string();
    }
    return {};
}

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

OutputFile::~OutputFile() {
    discard();
}

std::FILE* OutputFile::create(const std::string& path, const std::string& what, WhileWritten shown,
                              std::string& error) {
    discard();
    what_ = what;
    path_ = path;
    target_ = path;
#ifndef _WIN32
    // A link is followed: the file it names is the one replaced, and the link stays.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            error = message(what, path, errno);
            return nullptr;
        }
        target_ = real;
        std::free(real);
    }
#endif
    int fd = -1;
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0) {
        const auto type = info.st_mode & S_IFMT;
        if (type == S_IFDIR) {
            error = message(what, path, EISDIR);
            return nullptr;
        }
        if (type != S_IFREG) {
            // A device or a pipe is written as it stands and never removed.
            std::FILE* file = std::fopen(target_.c_str(), "wb");
            if (file == nullptr) error = message(what, path, errno);
            written_ = target_;
            return file;
        }
        if (!writable(target_)) {
            error = message(what, path, errno);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        error = message(what, path, errno);
        return nullptr;
    } else if (shown == WhileWritten::growing) {
        fd = open_new(target_, kNewFileMode);
        if (fd < 0) {
            error = message(what, path, errno);
            return nullptr;
        }
        written_ = target_;
    }
    if (fd < 0) {
        // Written beside the target under a name of its own, renamed over it once complete.
        const bool replacing = stat(target_.c_str(), &info) == 0;
        const std::string stem = parent_of(target_) + "/." + last_part(target_) + ".";
        for (int n = 0; n < 100 && fd < 0; ++n) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "%x-%x.tmp", process_id(), n);
            written_ = stem + suffix;
            fd = open_new(written_, kNewFileMode);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            error = message(what, path, errno);
            written_.clear();
            return nullptr;
        }
#ifndef _WIN32
        // The replaced file's permissions carry over (at worst the new one has the default).
        if (replacing && fchmod(fd, info.st_mode & 07777) != 0) errno = 0;
        // Kept to sync the data once the caller has closed its stream: the permissions just
        // given may no longer let the file be opened again.
        sync_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (sync_fd_ < 0) {
            error = message(what, path, errno);
            close(fd);
            made_ = true;
            discard();
            return nullptr;
        }
#else
        (void)replacing;
#endif
    }
    made_ = true;
#ifdef _WIN32
    std::FILE* file = _fdopen(fd, "wb");
#else
    std::FILE* file = fdopen(fd, "wb");
#endif
    if (file == nullptr) {
        error = message(what, path, errno);
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        discard();
    }
    return file;
}

bool OutputFile::commit(std::string& error) {
    if (written_.empty() || written_ == target_) {
        written_.clear();
        made_ = false;
        return true;
    }
    // The data on the disk before the name: else a power loss after the rename could leave the
    // old file replaced by an empty or partial one.
    if (const int failed = sync_data(); failed != 0) {
        error = message(what_, path_, failed);
        discard();
        return false;
    }
    std::error_code renamed;
    fs::rename(written_, target_, renamed);
    if (renamed) {
        error = "cannot write " + what_ + " " + quoted_path(path_) + ": " + renamed.message();
        discard();
        return false;
    }
#ifndef _WIN32
    sync_folder(parent_of(target_));
#endif
    written_.clear();
    made_ = false;
    return true;
}

int OutputFile::sync_data() {
#ifdef _WIN32
    return sync_closed_file(written_);
#else
    const int failed = fsync(sync_fd_) == 0 ? 0 : errno;
    close_sync_fd();
    return failed;
#endif
}

void OutputFile::close_sync_fd() {
#ifndef _WIN32
    if (sync_fd_ >= 0) close(sync_fd_);
#endif
    sync_fd_ = -1;
}

void OutputFile::discard() {
    close_sync_fd();
    if (made_ && !written_.empty()) std::remove(written_.c_str());
    written_.clear();
    made_ = false;
}

void RecordFile::wait_started(const WaitStart& wait) {
    if (tried_ || wait.kind == WaitKind::end) return;
    tried_ = true;
    std::FILE* file = output_.create(path_, "recording", WhileWritten::growing, error_);
    if (file != nullptr) recording_.add_file(file, path_);
    if (file == nullptr || !recording_.error_of(path_).empty()) {
        ended_run_ = true;  // the caller gives the exit status
        quit_program();
    }
}

std::string RecordFile::finish() {
    if (!error_.empty()) return error_;
    if (const std::string& error = recording_.error_of(path_); !error.empty()) {
        output_.discard();
        return error;
    }
    std::string error;
    output_.commit(error);
    return error;
}
