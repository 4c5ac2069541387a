// The files module on a POSIX system (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "app/files/files.h"

namespace files {

const char kSeparator = '/';
const char* const kSeparators = "/";

int make_folder(const std::string& path, unsigned mode) {
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

void remove_folder(const std::string& path) {
    rmdir(path.c_str());
}

int open_new(const std::string& path, unsigned mode) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::FILE* stream_of(int fd) {
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

void close_fd(int fd) {
    close(fd);
}

namespace {

// The standard streams that were closed when the program started (they hold the null device).
bool closed_at_start[3] = {false, false, false};

std::string folder_part(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a folder, links resolved, is one of this process's (or its threads') descriptor
// folders: /proc/PID/fd or /proc/PID/task/TID/fd.
bool is_own_descriptor_folder(const std::string& folder) {
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return false;
    const std::string real = resolved;
    std::free(resolved);
    const std::string own = "/proc/" + std::to_string(getpid());
    if (real == own + "/fd") return true;
    const std::string tasks = own + "/task/";
    return real.size() > tasks.size() + 3 && real.compare(0, tasks.size(), tasks) == 0 &&
           real.compare(real.size() - 3, 3, "/fd") == 0 &&
           real.find('/', tasks.size()) == real.size() - 3;
}

}  // namespace

int named_descriptor(const std::string& path) {
    constexpr int kMostLinks = 40;  // as the kernel's own limit on links followed
    std::string current = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const size_t slash = current.find_last_of('/');
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        if (!name.empty() && name.size() < 10 &&
            name.find_first_not_of("0123456789") == std::string::npos &&
            is_own_descriptor_folder(folder_part(current))) {
            const int fd = std::stoi(name);
            return fcntl(fd, F_GETFD) == -1 ? -1 : fd;
        }
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
        std::string target(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) return -1;
        target.resize(static_cast<size_t>(length));
        current = target[0] == '/' ? target : folder_part(current) + "/" + target;
    }
    return -1;
}

int descriptor_writable(int fd) {
    if (fd >= 0 && fd < 3 && closed_at_start[fd]) return EBADF;
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return errno;
    return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

std::FILE* stream_through(int fd) {
    if (const int refused = descriptor_writable(fd); refused != 0) {
        errno = refused;
        return nullptr;
    }
    const bool appends = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return nullptr;
    std::FILE* file = fdopen(copy, appends ? "ab" : "wb");
    if (file == nullptr) {
        const int error = errno;
        close(copy);
        errno = error;
    }
    return file;
}

bool may_write(const std::string& path) {
    return access(path.c_str(), W_OK) == 0;
}

bool may_enter(const std::string& path) {
    return access(path.c_str(), W_OK | X_OK) == 0;
}

bool name_taken(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool is_dangling_link(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           stat(path.c_str(), &info) != 0;
}

int real_path(const std::string& path, std::string& real) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno;
    real = resolved;
    std::free(resolved);
    return 0;
}

int followed_link(const std::string& path, std::string& target) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        target = path;
        return 0;
    }
    return real_path(path, target);
}

namespace {

constexpr const char* kTemporaryPrefix = ".plummet-";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kTemporaryTries = 100;

std::string temporary_name(int n) {
    return kTemporaryPrefix + std::to_string(getpid()) + "-" + std::to_string(n) + kTemporarySuffix;
}

}  // namespace

int open_temporary(const std::string& folder, unsigned mode, std::string& name) {
    name.clear();
    const int nameless =
        open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (nameless >= 0) return nameless;
    // A file system without such files (or an older kernel): a short name of its own.
    int fd = -1;
    for (int n = 0; n < kTemporaryTries && fd < 0; ++n) {
        name = temporary_name(n);
        fd = open_new(folder + "/" + name, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) name.clear();
    return fd;
}

int name_temporary(int handle, const std::string& folder, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    for (int n = 0; n < kTemporaryTries; ++n) {
        name = temporary_name(n);
        const std::string path = folder + "/" + name;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // Without /proc: through the descriptor itself (which needs a right that root has).
        if (errno == ENOENT && linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != EEXIST) break;
    }
    const int failed = errno;
    name.clear();
    return failed;
}

void remove_stale_temporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = kTemporaryPrefix;
    const std::string suffix = kTemporarySuffix;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // ".plummet-PID-N.tmp": PID and N in digits, no more.
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const size_t dash = middle.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 9 || middle.size() - dash - 1 > 3 ||
            middle.size() == dash + 1 ||
            middle.find_first_not_of("0123456789-") != std::string::npos ||
            middle.find('-', dash + 1) != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
        if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

namespace {

// The file's attribute flags (chattr's), or 0 where the file system keeps none.
unsigned attribute_flags(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return 0;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    close(fd);
    return static_cast<unsigned>(flags);
}

Lock flags_lock(const std::string& path) {
    const unsigned flags = attribute_flags(path);
    if ((flags & FS_IMMUTABLE_FL) != 0) return Lock::immutable;
    if ((flags & FS_APPEND_FL) != 0) return Lock::append_only;
    return Lock::none;
}

}  // namespace

Lock replace_lock(const std::string& path) {
    if (const Lock flags = flags_lock(path); flags != Lock::none) return flags;
    struct statx mount {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mount) == 0 &&
        (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return Lock::mount_point;
    const std::string folder = folder_part(path);
    struct stat file {};
    struct stat parent {};
    if (lstat(path.c_str(), &file) == 0 && stat(folder.c_str(), &parent) == 0) {
        // A file on another device than its folder is mounted there too.
        if (file.st_dev != parent.st_dev) return Lock::mount_point;
        // Root may replace anything (CAP_FOWNER); a user only their own, or in their own folder.
        const uid_t user = geteuid();
        if ((parent.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
            parent.st_uid != user)
            return Lock::sticky_other;
    }
    return Lock::none;
}

Lock folder_lock(const std::string& folder) {
    return flags_lock(folder);
}

int rename_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename so: a hard link takes only a free name.
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST) return EEXIST;
    // Nor link (FAT): the name looked at first.
    if (name_taken(to)) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void carry_owner(int fd, unsigned owner, unsigned group) {
    const auto uid = static_cast<uid_t>(owner);
    const auto gid = static_cast<gid_t>(group);
    if (fchown(fd, uid, gid) == 0) return;
    // No right to give the file away: the group, where the user belongs to it.
    [[maybe_unused]] const int kept_group = fchown(fd, static_cast<uid_t>(-1), gid);
}

int keep_for_sync(int fd, unsigned old_mode) {
    if (old_mode != kNoOldFile && fchmod(fd, static_cast<mode_t>(old_mode & 07777)) != 0) errno = 0;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int sync_and_release(int handle, const std::string&) {
    const int failed = fsync(handle) == 0 ? 0 : errno;
    release(handle);
    return failed;
}

void release(int handle) {
    if (handle >= 0) close(handle);
}

void sync_folder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int process_id() {
    return static_cast<int>(getpid());
}

std::tm local_time(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

OpenFolder::OpenFolder(const std::string& path) : path_(path), dir_(opendir(path.c_str())) {
    if (dir_ == nullptr) error_ = errno;
}

OpenFolder::~OpenFolder() {
    if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
}

// The entries looked at through the folder opened once, by their names within it: lstat's
// view, so that a link is never followed.
std::vector<FolderFile> OpenFolder::regular_files() {
    std::vector<FolderFile> found;
    if (dir_ == nullptr) return found;
    DIR* dir = static_cast<DIR*>(dir_);
    const int folder_fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        struct stat info {};
        if (fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        found.push_back({entry->d_name, static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                            info.st_mtim.tv_nsec});
    }
    return found;
}

void OpenFolder::remove(const std::string& name) {
    if (dir_ == nullptr) return;
    unlinkat(dirfd(static_cast<DIR*>(dir_)), name.c_str(), 0);  // a file's name, never a folder
}

namespace {

// The kinds of slot, as the handler reads them.
enum SlotKind : int { kFree = 0, kFile, kFolder, kFrames };

struct SignalSlot {
    volatile sig_atomic_t kind = kFree;
    volatile sig_atomic_t count = 0;  // frames written
    char path[PATH_MAX] = {};
};

constexpr int kSignalSlots = 16;
SignalSlot signal_slots[kSignalSlots];
constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT};
constexpr int kFrameDigits = 6;

// Async-signal-safe: no memory, no stdio, only unlink and rmdir.
extern "C" void remove_and_end(int signal_number) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = kSignalSlots - 1; i >= 0; --i) {
            SignalSlot& slot = signal_slots[i];
            const int kind = slot.kind;
            if (pass == 0 && kind == kFile) unlink(slot.path);
            if (pass == 1 && kind == kFolder) rmdir(slot.path);
            if (pass != 0 || kind != kFrames) continue;
            char name[PATH_MAX + 16] = {};
            size_t length = 0;
            while (slot.path[length] != '\0' && length < PATH_MAX) {
                name[length] = slot.path[length];
                ++length;
            }
            name[length++] = '/';
            for (int frame = slot.count; frame >= 1; --frame) {
                int rest = frame;
                for (int digit = kFrameDigits - 1; digit >= 0; --digit) {
                    name[length + static_cast<size_t>(digit)] = static_cast<char>('0' + rest % 10);
                    rest /= 10;
                }
                const char* extension = ".png";
                for (size_t c = 0; c < 5; ++c)
                    name[length + kFrameDigits + c] = extension[c];
                unlink(name);
            }
        }
    }
    // A closed terminal ends the run as SIGTERM does (set_up_process).
    const int ending = signal_number == SIGHUP ? SIGTERM : signal_number;
    signal(ending, SIG_DFL);
    raise(ending);  // delivered once the handler returns: the process ends as it would have
}

int take_slot(const std::string& path, int kind) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSignalSlots; ++i) {
        SignalSlot& slot = signal_slots[i];
        if (slot.kind != kFree) continue;
        path.copy(slot.path, path.size());
        slot.path[path.size()] = '\0';
        slot.count = 0;
        slot.kind = kind;  // last: the handler sees a slot only once it is whole
        return i;
    }
    return -1;
}

}  // namespace

void remove_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    for (int handled : kHandledSignals)
        sigaddset(&action.sa_mask, handled);
    for (int handled : kHandledSignals)
        sigaction(handled, &action, nullptr);
}

int remove_on_signal(const std::string& path, OnSignal kind) {
    return take_slot(path, kind == OnSignal::remove_file ? kFile : kFolder);
}

int remove_frames_on_signal(const std::string& folder) {
    return take_slot(folder, kFrames);
}

void set_frames_on_signal(int slot, int count) {
    if (slot >= 0 && slot < kSignalSlots) signal_slots[slot].count = count;
}

void forget_on_signal(int slot) {
    if (slot >= 0 && slot < kSignalSlots) signal_slots[slot].kind = kFree;
}

static_assert(sizeof(sigset_t) <= SignalsHeld::kMaskBytes && alignof(sigset_t) <= 8);

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int handled : kHandledSignals)
        sigaddset(&held, handled);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

bool user_data_folder(DataFolder& folder, std::string& error) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    if (xdg != nullptr && xdg[0] == '/') {
        folder = {xdg, "XDG_DATA_HOME", ""};
    } else if (home != nullptr && home[0] == '/') {
        folder = {home, "HOME", ".local/share/"};
    } else {
        error = "neither XDG_DATA_HOME nor HOME names a folder";
        return false;
    }
    return true;
}

namespace {

// A closed terminal (SIGHUP) ends the run as SIGTERM does: the window's backend takes that as a
// quit, the game ends with status 0 and the recording is named "quit"; before the window is
// open, both end the program at once.
extern "C" void hang_up_as_terminate(int) {
    raise(SIGTERM);
}

}  // namespace

void set_up_process() {
    // Otherwise the next file or socket opened takes a closed stream's number, and writing the
    // fatal error report to "standard output" would go into it: into the X server's
    // connection, which then stalls the program with its window open, or into a capture's
    // frames.csv.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        // open takes the lowest free number: fd, since those below it are open by now.
        [[maybe_unused]] const int opened = open("/dev/null", O_RDWR);
    }
    struct sigaction hang_up {};
    hang_up.sa_handler = hang_up_as_terminate;
    sigemptyset(&hang_up.sa_mask);
    sigaction(SIGHUP, &hang_up, nullptr);
}

}  // namespace files
