// The files module on Windows (the mingw-w64 build).
#include <direct.h>
#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "app/files/files.h"

namespace files {

const char kSeparator = '\\';
const char* const kSeparators = "/\\";

int make_folder(const std::string& path, unsigned) {
    if (path.size() == 2 && path[1] == ':') return 0;  // a drive is never made
    return _mkdir(path.c_str()) == 0 ? 0 : errno;
}

void remove_folder(const std::string& path) {
    _rmdir(path.c_str());
}

int open_new(const std::string& path, unsigned) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

std::FILE* stream_of(int fd) {
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

void close_fd(int fd) {
    _close(fd);
}

int named_descriptor(const std::string&) {
    return -1;  // no folder names the process's descriptors
}

int descriptor_writable(int fd) {
    // A descriptor Windows has no handle for is closed; what the handle takes, the write says.
    return _get_osfhandle(fd) == -1 ? EBADF : 0;
}

std::FILE* stream_through(int) {
    errno = EBADF;
    return nullptr;
}

bool may_write(const std::string& path) {
    return _access(path.c_str(), 2) == 0;
}

bool may_enter(const std::string&) {
    return true;  // no right to enter a folder: the write itself is what may be refused
}

bool name_taken(const std::string& path) {
    struct _stat info {};
    return _stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool is_dangling_link(const std::string&) {
    return false;
}

int real_path(const std::string& path, std::string& real) {
    real = path;
    return 0;
}

int followed_link(const std::string& path, std::string& target) {
    target = path;
    return 0;
}

int open_temporary(const std::string& folder, unsigned mode, std::string& name) {
    int fd = -1;
    for (int n = 0; n < 100 && fd < 0; ++n) {
        name = ".plummet-" + std::to_string(_getpid()) + "-" + std::to_string(n) + ".tmp";
        fd = open_new(folder + "\\" + name, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) name.clear();
    return fd;
}

int name_temporary(int, const std::string&, std::string& name) {
    name.clear();
    return ENOSYS;  // every temporary file has its name from the start
}

void remove_stale_temporaries(const std::string&) {}  // a running process's files cannot be removed

Lock replace_lock(const std::string&) {
    return Lock::none;
}

Lock folder_lock(const std::string&) {
    return Lock::none;
}

int rename_without_replacing(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return 0;  // Windows' never replaces
    return name_taken(to) ? EEXIST : errno;
}

// The data is synced by the file's path once closed: there is nothing to keep.
constexpr int kSyncByPath = -2;

void carry_owner(int, unsigned, unsigned) {}  // a file's owner is the account that made it

int keep_for_sync(int, unsigned) {
    return kSyncByPath;
}

int sync_and_release(int, const std::string& path) {
    // Through a descriptor of its own with write access.
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return errno;
    const int failed = _commit(fd) == 0 ? 0 : errno;
    _close(fd);
    return failed;
}

void release(int) {}

void sync_folder(const std::string&) {}

int process_id() {
    return _getpid();
}

std::tm local_time(std::time_t time) {
    std::tm local{};
    localtime_s(&local, &time);
    return local;
}

OpenFolder::OpenFolder(const std::string& path) : path_(path), dir_(opendir(path.c_str())) {
    if (dir_ == nullptr) error_ = errno;
}

OpenFolder::~OpenFolder() {
    if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
}

std::vector<FolderFile> OpenFolder::regular_files() {
    std::vector<FolderFile> found;
    if (dir_ == nullptr) return found;
    while (const dirent* entry = readdir(static_cast<DIR*>(dir_))) {
        struct _stat info {};
        if (_stat((path_ + kSeparator + entry->d_name).c_str(), &info) != 0 ||
            (info.st_mode & _S_IFMT) != _S_IFREG)
            continue;
        found.push_back({entry->d_name, static_cast<int64_t>(info.st_mtime) * 1'000'000'000});
    }
    return found;
}

void OpenFolder::remove(const std::string& name) {
    _unlink((path_ + kSeparator + name).c_str());
}

// Windows ends a process with no signal to handle: a run's files are left to its own removal.
void remove_on_signals() {}

int remove_on_signal(const std::string&, OnSignal) {
    return -1;
}

int remove_frames_on_signal(const std::string&) {
    return -1;
}

void set_frames_on_signal(int, int) {}

void forget_on_signal(int) {}

SignalsHeld::SignalsHeld() {}
SignalsHeld::~SignalsHeld() {}

bool user_data_folder(DataFolder& folder, std::string& error) {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') {
        error = "LOCALAPPDATA names no folder";
        return false;
    }
    folder = {local, "LOCALAPPDATA", ""};
    return true;
}

void set_up_process() {
    // Windows never gives the standard streams' numbers to other files; a stream started
    // without a handle is given the NUL device, so that writing to it goes nowhere rather than
    // failing.
    constexpr intptr_t kNoHandle = -2;  // what the C runtime holds for a stream without one
    struct Stream {
        std::FILE* file;
        const char* mode;
    };
    for (const Stream& stream : {Stream{stdin, "r"}, Stream{stdout, "w"}, Stream{stderr, "w"}}) {
        const int fd = _fileno(stream.file);
        const intptr_t handle = fd < 0 ? kNoHandle : _get_osfhandle(fd);
        if (handle != kNoHandle && handle != -1) continue;
        [[maybe_unused]] std::FILE* reopened = std::freopen("NUL", stream.mode, stream.file);
    }
}

}  // namespace files
