#include "app/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>

namespace {

#ifdef _WIN32
// Either slash separates folders; a drive ("C:") is never made.
constexpr const char* kSeparators = "/\\";
int make_one_folder(const std::string& path, FolderAccess) {
    if (path.size() == 2 && path[1] == ':') return 0;
    return _mkdir(path.c_str());
}
#else
constexpr const char* kSeparators = "/";
int make_one_folder(const std::string& path, FolderAccess access) {
    return mkdir(path.c_str(), static_cast<mode_t>(access));
}
#endif

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string trimmed(const std::string& path) {
    const size_t end = path.find_last_not_of(kSeparators);
    return end == std::string::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool make_folders(const std::string& path, FolderAccess access) {
    for (size_t slash = path.find_first_of(kSeparators, 1);;
         slash = path.find_first_of(kSeparators, slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && make_one_folder(part, access) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    if (is_folder(path)) return true;
    errno = ENOTDIR;
    return false;
}

std::string parent_of(const std::string& path) {
    const std::string whole = trimmed(path);
    const size_t slash = whole.find_last_of(kSeparators);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return whole.substr(0, 1);
    return whole.substr(0, slash);
}

std::string last_part(const std::string& path, Separators separators) {
    const std::string whole = trimmed(path);
    const size_t slash = whole.find_last_of(separators == Separators::either ? "/\\" : kSeparators);
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

std::string nearest_existing(const std::string& path) {
    std::string part = trimmed(path);
    while (!exists(part)) {
        const std::string parent = parent_of(part);
        if (parent == part) break;
        part = parent;
    }
    return part;
}

int open_new_file(const std::string& path, unsigned mode) {
#ifdef _WIN32
    (void)mode;
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
#endif
}

std::FILE* create_new_file(const std::string& path, FolderAccess access) {
    // A file's mode is the folder's without the execute bits.
    const int fd = open_new_file(path, static_cast<unsigned>(access) & kNewFileMode);
    if (fd < 0) return nullptr;
#ifdef _WIN32
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
#else
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
#endif
    return file;
}

#ifdef _WIN32
bool may_write(const std::string& path) {
    return _access(path.c_str(), 2) == 0;
}
bool may_enter(const std::string& path) {
    return may_write(path);
}
#else
bool may_write(const std::string& path) {
    return access(path.c_str(), W_OK) == 0;
}
bool may_enter(const std::string& path) {
    return access(path.c_str(), W_OK | X_OK) == 0;
}
#endif
