// What the program needs of the system's files, in one small module with a POSIX side
// (files_posix.cpp) and a Windows side (files_windows.cpp), chosen by the build: folders and new
// files made, links followed, renames that never replace, data synced to the disk, the user's
// data folder and the standard streams at the start. Everything above it is the same code on
// both systems. Calls that fail return the errno (0 when they succeed) or say so.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace files {

// The separator the system writes, and every one it reads.
extern const char kSeparator;
extern const char* const kSeparators;

// Makes one folder (Windows: a drive "C:" is there already): 0, or the errno.
int make_folder(const std::string& path, unsigned mode);
// Removes the folder if empty; best effort.
void remove_folder(const std::string& path);

// Opens a new file for writing, made only where nothing has its name (not even a link), with the
// mode less the umask, never inherited by a child process: the descriptor, or -1 with errno.
int open_new(const std::string& path, unsigned mode);
// A stream writing the descriptor in binary, which it then owns; null (the descriptor closed)
// with errno.
std::FILE* stream_of(int fd);
void close_fd(int fd);

// The descriptor of this process that a path names through the system's folders of them
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link leading to one), or -1 (Windows: always).
int named_descriptor(const std::string& path);
// Whether the descriptor takes writes: 0, or the errno (EBADF for one open only for reading, or
// a standard stream that was closed when the program started).
int descriptor_writable(int fd);
// A stream writing through a copy of the descriptor in the descriptor's own mode (one that
// appends keeps appending, one at an offset writes from there); null with errno.
std::FILE* stream_through(int fd);

// Whether the file may be written; a folder whether it takes new files (written and entered:
// Windows' folders have no right to enter, so there only writes are refused).
bool may_write(const std::string& path);
bool may_enter(const std::string& path);
// Whether anything at all has the name, a link that leads nowhere included.
bool name_taken(const std::string& path);
// Whether the name is a link that leads nowhere (Windows: never).
bool is_dangling_link(const std::string& path);
// The file a path names, links followed (Windows: the path); 0, or the errno.
int real_path(const std::string& path, std::string& real);
// The same, only for a link: a path that is no link stays as it is.
int followed_link(const std::string& path, std::string& target);

// A file made in a folder to take a name there once complete: with no name at all (Linux's
// O_TMPFILE) where the file system allows, so that nothing is left should the process die;
// else under a short name of its own, ".plummet-PID-N.tmp", which fits beside a name of any
// legal length. The descriptor, or -1 with errno; name is "" for a file with none.
int open_temporary(const std::string& folder, unsigned mode, std::string& name);
// Gives a file without a name a short temporary name in the folder, through a handle of it
// (keep_for_sync's): 0, or the errno (Windows: ENOSYS, there is no such file).
int name_temporary(int handle, const std::string& folder, std::string& name);
// Removes the temporary files that processes no longer running left in the folder.
void remove_stale_temporaries(const std::string& folder);

// What keeps a name from being replaced, or a folder from taking new names, that can be known
// before anything is written (Windows: never anything).
enum class Lock : uint8_t {
    none,
    append_only,   // chattr +a
    immutable,     // chattr +i
    mount_point,   // a file mounted in place (a bind mount): no rename replaces it
    sticky_other,  // another user's file in a sticky folder that is not ours either
};
// What keeps a rename from replacing the existing file.
Lock replace_lock(const std::string& path);
// What keeps the folder from taking a new name (immutable) or a rename into it (append-only).
Lock folder_lock(const std::string& folder);

// Renames from to to only when nothing has that name: 0, or the errno (EEXIST when taken).
int rename_without_replacing(const std::string& from, const std::string& to);

// For a new file written to take an old one's name: the old one's permissions carried over
// (best effort; kNoOldFile when there is none), and a handle kept to sync its data once the
// caller has closed its stream (the permissions may no longer let it be opened again): the
// handle, or -1 with errno.
inline constexpr unsigned kNoOldFile = ~0U;
// Gives the new file the old one's owner and group, as far as the process may (root all, a
// user a group of theirs); best effort (Windows: nothing). Before keep_for_sync, which sets
// the mode that a change of owner may clear.
void carry_owner(int fd, unsigned owner, unsigned group);
int keep_for_sync(int fd, unsigned old_mode);
// Puts the closed file's data on the disk through that handle (Windows: by its path), and
// closes the handle: 0, or the errno.
int sync_and_release(int handle, const std::string& path);
// Closes the handle unsynced.
void release(int handle);
// Puts the folder's entries, a rename just made, on the disk; best effort (Windows: nothing).
void sync_folder(const std::string& path);

int process_id();
std::tm local_time(std::time_t time);

// A regular file of a folder, as its folder lists it (never a link's target).
struct FolderFile {
    std::string name;
    int64_t written_ns = 0;  // when it was last written
};
// A folder opened once to list its regular files and remove some by name, never through a link.
class OpenFolder {
  public:
    explicit OpenFolder(const std::string& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool is_open() const { return dir_ != nullptr; }
    // Why it could not be opened: the errno, 0 when it is open.
    int error() const { return error_; }
    std::vector<FolderFile> regular_files();
    void remove(const std::string& name);

  private:
    std::string path_;
    void* dir_ = nullptr;
    int error_ = 0;
};

// Where the user's data folder is: the base folder, the environment variable that named it,
// and the folders below the base that are the data folder ("" or ending in a separator). False,
// with the reason, when nothing names one.
struct DataFolder {
    std::string base;
    std::string variable;
    std::string below;
};
bool user_data_folder(DataFolder& folder, std::string& error);

// What a run has made and not yet put in place, removed should a signal end the process
// (TERM, INT, HUP, PIPE, QUIT, once remove_on_signals() is called: the headless run): files, a
// numbered series of files (a capture's frames), then folders, the last registered first. The
// paths are copied into fixed storage, so that the handler needs no memory; each registration
// gives a slot to forget once the path is in place or removed (-1 when the storage is full or
// the path too long: the path is then left to the run's own removal).
enum class OnSignal : uint8_t { remove_file, remove_folder };
void remove_on_signals();
int remove_on_signal(const std::string& path, OnSignal kind);
// The files FOLDER/NNNNNN.png, 1 up to the count set (capture_names.h's frame names).
int remove_frames_on_signal(const std::string& folder);
void set_frames_on_signal(int slot, int count);
void forget_on_signal(int slot);
// Holds the handled signals back while it lives, so that a file made and its registration are
// one step to a signal.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    static constexpr size_t kMaskBytes = 128;

  private:
    alignas(8) unsigned char saved_[kMaskBytes] = {};  // the mask before (POSIX's sigset_t)
};

// At the start: a standard stream that was closed gets the null device, so that no file opened
// later takes its place; and (POSIX) a closed terminal ends the run as SIGTERM does.
void set_up_process();

}  // namespace files
