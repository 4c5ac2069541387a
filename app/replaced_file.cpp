#include "app/replaced_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/files/files.h"
#include "app/folders.h"
#include "message/report.h"

namespace {

namespace fs = std::filesystem;

FileError failure(const std::string& what, const std::string& path, int error) {
    return {"cannot write " + what, path, error};
}

}  // namespace

ReplacedFile::~ReplacedFile() {
    discard();
}

std::FILE* ReplacedFile::create(const std::string& path, const std::string& what,
                                WhileWritten shown, std::optional<FileError>& error) {
    discard();
    what_ = what;
    path_ = path;
    target_ = path;
    // A descriptor the process holds, named as a file (/dev/stdout), is written through, in its
    // own mode: a file appended to stays appended to, and nothing is replaced or removed.
    if (const int fd = files::named_descriptor(path); fd >= 0) {
        std::FILE* file = files::stream_through(fd);
        if (file == nullptr) error = failure(what, path, errno);
        written_ = target_;
        return file;
    }
    // A link is followed: the file it names is the one replaced, and the link stays.
    if (const int failed = files::followed_link(path, target_); failed != 0) {
        error = failure(what, path, failed);
        return nullptr;
    }
    int fd = -1;
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0) {
        const auto type = info.st_mode & S_IFMT;
        if (type == S_IFDIR) {
            error = failure(what, path, EISDIR);
            return nullptr;
        }
        if (type != S_IFREG) {
            // A device or a pipe is written as it stands and never removed.
            std::FILE* file = std::fopen(target_.c_str(), "wb");
            if (file == nullptr) error = failure(what, path, errno);
            written_ = target_;
            return file;
        }
        // Another hard link would keep the old bytes: the checks before the run refuse it.
        if (info.st_nlink > 1) {
            error = failure(what, path, EMLINK);
            return nullptr;
        }
        if (!files::may_write(target_)) {
            error = failure(what, path, errno);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        error = failure(what, path, errno);
        return nullptr;
    } else if (shown == WhileWritten::growing) {
        fd = files::open_new(target_, kNewFileMode);
        if (fd < 0) {
            error = failure(what, path, errno);
            return nullptr;
        }
        written_ = target_;
    }
    if (fd < 0) {
        // Written beside the target, with no name or a short one of its own, and renamed over
        // it once complete.
        const bool replacing = stat(target_.c_str(), &info) == 0;
        folder_ = parent_of(target_);
        files::remove_stale_temporaries(folder_);
        std::string name;
        const files::SignalsHeld held;  // made and registered as one step
        fd = files::open_temporary(folder_, kNewFileMode, name);
        if (fd < 0) {
            error = failure(what, path, errno);
            return nullptr;
        }
        nameless_ = name.empty();
        written_ = nameless_ ? std::string() : folder_ + "/" + name;
        if (!nameless_)
            signal_slot_ = files::remove_on_signal(written_, files::OnSignal::remove_file);
        // The replaced file's owner, group and permissions carry over (at worst the new one
        // has the process's and the default mode).
        if (replacing)
            files::carry_owner(fd, static_cast<unsigned>(info.st_uid),
                               static_cast<unsigned>(info.st_gid));
        sync_handle_ = files::keep_for_sync(
            fd, replacing ? static_cast<unsigned>(info.st_mode) : files::kNoOldFile);
        if (sync_handle_ == -1) {
            error = failure(what, path, errno);
            files::close_fd(fd);
            made_ = true;
            discard();
            return nullptr;
        }
    }
    made_ = true;
    std::FILE* file = files::stream_of(fd);
    if (file == nullptr) {
        error = failure(what, path, errno);
        discard();
    }
    return file;
}

bool ReplacedFile::commit(std::optional<FileError>& error) {
    if (!nameless_ && (written_.empty() || written_ == target_)) {
        written_.clear();
        made_ = false;
        return true;
    }
    if (nameless_) {
        // A short name beside the target, for the rename: a link cannot replace a file.
        std::string name;
        const files::SignalsHeld held;  // named and registered as one step
        const int failed = files::name_temporary(sync_handle_, folder_, name);
        nameless_ = false;
        if (failed != 0) {
            close_sync_fd();
            error = failure(what_, path_, failed);
            discard();
            return false;
        }
        written_ = folder_ + "/" + name;
        signal_slot_ = files::remove_on_signal(written_, files::OnSignal::remove_file);
    }
    // The data on the disk before the name: else a power loss after the rename could leave the
    // old file replaced by an empty or partial one.
    if (const int failed = sync_data(); failed != 0) {
        error = failure(what_, path_, failed);
        discard();
        return false;
    }
    std::error_code renamed;
    fs::rename(written_, target_, renamed);
    if (renamed) {
        error = failure(what_, path_, renamed.value());
        discard();
        return false;
    }
    files::forget_on_signal(signal_slot_);
    signal_slot_ = -1;
    files::sync_folder(parent_of(target_));
    written_.clear();
    made_ = false;
    return true;
}

int ReplacedFile::sync_data() {
    const int failed = files::sync_and_release(sync_handle_, written_);
    sync_handle_ = -1;
    return failed;
}

void ReplacedFile::close_sync_fd() {
    files::release(sync_handle_);
    sync_handle_ = -1;
}

void ReplacedFile::discard() {
    close_sync_fd();  // a file without a name goes with its last descriptor
    nameless_ = false;
    if (made_ && !written_.empty()) std::remove(written_.c_str());
    files::forget_on_signal(signal_slot_);
    signal_slot_ = -1;
    written_.clear();
    made_ = false;
}
