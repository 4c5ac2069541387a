#include "app/replaced_file.h"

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
#include <filesystem>
#include <system_error>

#include "app/folders.h"
#include "message/report.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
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
#else
int process_id() {
    return static_cast<int>(getpid());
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
    return FileError{"cannot write " + what, path, error}.text();
}

}  // namespace

ReplacedFile::~ReplacedFile() {
    discard();
}

std::FILE* ReplacedFile::create(const std::string& path, const std::string& what, WhileWritten shown,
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
        if (!may_write(target_)) {
            error = message(what, path, errno);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        error = message(what, path, errno);
        return nullptr;
    } else if (shown == WhileWritten::growing) {
        fd = open_new_file(target_, kNewFileMode);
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
            fd = open_new_file(written_, kNewFileMode);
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

bool ReplacedFile::commit(std::string& error) {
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
        error = message(what_, path_, renamed.value());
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

int ReplacedFile::sync_data() {
#ifdef _WIN32
    return sync_closed_file(written_);
#else
    const int failed = fsync(sync_fd_) == 0 ? 0 : errno;
    close_sync_fd();
    return failed;
#endif
}

void ReplacedFile::close_sync_fd() {
#ifndef _WIN32
    if (sync_fd_ >= 0) close(sync_fd_);
#endif
    sync_fd_ = -1;
}

void ReplacedFile::discard() {
    close_sync_fd();
    if (made_ && !written_.empty()) std::remove(written_.c_str());
    written_.clear();
    made_ = false;
}
