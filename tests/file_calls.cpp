/*
 * Defines fsync and the rename calls in the test binary itself, so that calls bound to these names
 * arrive here first, are noted in one shared record and then go on to the C library. A FileCallLog
 * switches the recording on and off and reads it; with none alive the calls are only forwarded.
 * One mutex guards the record, and errno is put back after the bookkeeping, so callers see only
 * the real call's result or the failure asked for.
 */
#include "tests/file_calls.h"

#ifdef __linux__

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

struct Watch {
    std::mutex mutex;
    bool on = false;
    std::string failing_folder;
    std::vector<FileCall> calls;
};

// Built on first use, so a call made during static initialisation also finds it ready.
Watch& watch() {
    static Watch the_watch;
    return the_watch;
}

// The C library's function of the name, the one this binary's own hides.
template <typename Function>
Function* next_of(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// readlink writes no terminating zero, so the string is cut to the returned length. A failed
// lookup gives an empty path.
std::string path_of_fd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// A path given relative to a folder's descriptor, as a whole path.
std::string path_at(int folder_fd, const char* path) {
    // With a descriptor open on /tmp/a, "b" becomes "/tmp/a/b". A path relative to the working
    // directory stays relative.
    if (folder_fd == AT_FDCWD || path[0] == '/') return path;
    return path_of_fd(folder_fd) + "/" + path;
}

// Runs before the real call, so a rename that then fails is logged too.
void log_rename(int from_fd, const char* from, int to_fd, const char* to) {
    Watch& the_watch = watch();
    const int saved_errno = errno;
    const std::lock_guard lock(the_watch.mutex);
    if (the_watch.on && from != nullptr && to != nullptr)
        the_watch.calls.push_back({"rename", path_at(from_fd, from), path_at(to_fd, to), -1});
    errno = saved_errno;
}

}  // namespace

// All logs share the one record, so making a second would wipe the first's calls.
FileCallLog::FileCallLog() {
    Watch& the_watch = watch();
    const std::lock_guard lock(the_watch.mutex);
    the_watch.on = true;
    the_watch.failing_folder.clear();
    the_watch.calls.clear();
}

FileCallLog::~FileCallLog() {
    Watch& the_watch = watch();
    const std::lock_guard lock(the_watch.mutex);
    the_watch.on = false;
    the_watch.failing_folder.clear();
    the_watch.calls.clear();
}

// Give the folder as an absolute path with no slash at the end: "/tmp/a" matches "/tmp/a/b/c" but
// not "/tmp/ab".
void FileCallLog::fail_file_syncs_in(const std::string& folder) {
    Watch& the_watch = watch();
    const std::lock_guard lock(the_watch.mutex);
    the_watch.failing_folder = folder;
}

std::vector<FileCall> FileCallLog::calls() const {
    Watch& the_watch = watch();
    const std::lock_guard lock(the_watch.mutex);
    return the_watch.calls;
}

extern "C" int fsync(int fd) {
    static const auto real = next_of<int(int)>("fsync");
    {
        // The block ends before the real sync, so the mutex is not held while the disk works.
        Watch& the_watch = watch();
        const int saved_errno = errno;
        const std::lock_guard lock(the_watch.mutex);
        if (the_watch.on) {
            const std::string path = path_of_fd(fd);
            struct stat info {};
            const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
            the_watch.calls.push_back(
                {"fsync", path, "", regular ? info.st_size : -1, regular ? info.st_ino : 0});
            const std::string& folder = the_watch.failing_folder;
            // The call is already logged here, but never reaches the C library.
            if (regular && !folder.empty() && path.starts_with(folder + "/")) {
                errno = EIO;
                return -1;
            }
        }
        errno = saved_errno;
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = next_of<int(const char*, const char*)>("rename");
    log_rename(AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

extern "C" int renameat(int from_fd, const char* from, int to_fd, const char* to) noexcept {
    static const auto real = next_of<int(int, const char*, int, const char*)>("renameat");
    log_rename(from_fd, from, to_fd, to);
    return real(from_fd, from, to_fd, to);
}

extern "C" int renameat2(int from_fd, const char* from, int to_fd, const char* to,
                         unsigned flags) noexcept {
    static const auto real =
        next_of<int(int, const char*, int, const char*, unsigned)>("renameat2");
    log_rename(from_fd, from, to_fd, to);
    // dlsym gives null where the C library has no renameat2; callers then get ENOSYS.
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(from_fd, from, to_fd, to, flags);
}

#endif
