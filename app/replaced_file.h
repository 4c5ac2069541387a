// A file written whole or not at all: an existing file is replaced by a file written beside
// it (with no name while it is written, where the file system allows), synced to the disk and
// renamed over it once complete (keeping its owner, mode, and a link that leads to it); what a
// failed output wrote is removed, and nothing it did not write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "message/report.h"

// How a file shows while it is written.
enum class WhileWritten : uint8_t {
    hidden,   // under its name only once complete (a GIF)
    growing,  // a new file grows under its name, to be read as it is written (a recording)
};

// A file being written that is to become the file of a path. An existing regular file is
// replaced only by commit(), a device or a pipe is written as it stands.
class ReplacedFile {
  public:
    ReplacedFile() = default;
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Opens the file to write for path; null with what went wrong in error ("cannot write
    // WHAT", the path, the errno). The caller closes it before commit() or discard().
    std::FILE* create(const std::string& path, const std::string& what, WhileWritten shown,
                      std::optional<FileError>& error);
    // Puts the closed, complete file in place, its data on the disk before it replaces an old
    // file; false with what went wrong in error, the old file as it was.
    bool commit(std::optional<FileError>& error);
    // Removes what was written; an old file stays as it was.
    void discard();

  private:
    // Flushes the temporary file's data to the disk: 0, or the reason.
    int sync_data();
    void close_sync_fd();

    std::string what_;
    std::string path_;       // as the user named it, for messages
    std::string target_;     // the file it becomes (a link's target)
    std::string folder_;     // the target's folder, where a temporary file is made
    std::string written_;    // the file written: target_, or a temporary one beside it
    bool nameless_ = false;  // the temporary file has no name yet
    int signal_slot_ = -1;   // its name, removed should a signal end the process
    bool made_ = false;      // written_ was made by this output
    int sync_handle_ = -1;   // the temporary file's, to sync it after the caller's stream is closed
};
