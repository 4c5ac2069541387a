/*
 * Makes folders with their missing parents, creates new files and takes paths apart, leaving the
 * system calls that make things to the files module. The makers leave a failure's reason in errno.
 * The path helpers cut ending separators first, and nearest_existing climbs with them until stat
 * succeeds.
 */
#include "app/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/files/files.h"

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string trimmed(const std::string& path) {
    const size_t end = path.find_last_not_of(files::kSeparators);
    // A path of separators alone keeps its first; an empty one stays empty.
    return end == std::string::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool make_folders(const std::string& path, FolderAccess access) {
    // Starting at 1 keeps a leading separator in its part: "/a/b" makes "/a", then "/a/b".
    for (size_t slash = path.find_first_of(files::kSeparators, 1);;
         slash = path.find_first_of(files::kSeparators, slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty()) {
            const int failed = files::make_folder(part, static_cast<unsigned>(access));
            // EEXIST may also mean a plain file, so is_folder decides at the end.
            if (failed != 0 && failed != EEXIST) {
                errno = failed;
                return false;
            }
        }
        if (slash == std::string::npos) break;
    }
    if (is_folder(path)) return true;
    errno = ENOTDIR;
    return false;
}

std::string parent_of(const std::string& path) {
    const std::string whole = trimmed(path);
    const size_t slash = whole.find_last_of(files::kSeparators);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return whole.substr(0, 1);
    return whole.substr(0, slash);
}

std::string last_part(const std::string& path, Separators separators) {
    const std::string whole = trimmed(path);
    const size_t slash =
        whole.find_last_of(separators == Separators::either ? "/\\" : files::kSeparators);
    // "a/b/" gives "b", but "/" gives an empty string.
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

std::string nearest_existing(const std::string& path) {
    std::string part = trimmed(path);
    while (!exists(part)) {
        const std::string parent = parent_of(part);
        // "/" and "." are their own parents; without this the climb would never end.
        if (parent == part) break;
        part = parent;
    }
    return part;
}

std::FILE* create_new_file(const std::string& path, FolderAccess access) {
    // A file's mode is the folder's without the execute bits.
    const int fd = files::open_new(path, static_cast<unsigned>(access) & kNewFileMode);
    if (fd < 0) return nullptr;
    return files::stream_of(fd);
}
