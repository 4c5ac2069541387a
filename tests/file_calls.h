// The test binary's own fsync and rename calls (Linux): forwarded to the C library's, and while a
// FileCallLog is alive, each is logged with the file it names, and a sync may be made to fail.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct FileCall {
    std::string call;       // "fsync" or "rename"
    std::string path;       // the file synced (as /proc/self/fd shows it) or renamed
    std::string to;         // a rename's new name
    off_t size_bytes = -1;  // a synced file's size then
    ino_t inode = 0;        // a synced file's inode (a file with no name yet has no path)
};

// The calls logged from its making to its end; one at a time.
class FileCallLog {
  public:
    FileCallLog();
    ~FileCallLog();
    FileCallLog(const FileCallLog&) = delete;
    FileCallLog& operator=(const FileCallLog&) = delete;

    // A sync of a regular file in the folder fails with "Input/output error" (EIO), and leaves
    // the data as it was; the folder's own sync goes through.
    void fail_file_syncs_in(const std::string& folder);
    std::vector<FileCall> calls() const;
};
