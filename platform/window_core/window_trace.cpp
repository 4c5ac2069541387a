/*
 * Collects timing records in memory while a window runs and turns them into lines of text at the
 * end. start makes the file at once, so a bad path is reported early, but its lines are formatted
 * only in write. An open file_ is what marks the trace as on: notes are dropped before start and
 * after write. The two clock functions supply times to whoever notes a record.
 */
#include "platform/window_core/window_trace.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long ll(int64_t v) {
    return static_cast<long long>(v);
}

// Makes the file, which must not exist: an existing file, or a link in its place, is left alone.
std::FILE* create_new_file(const char* path) {
#ifdef _WIN32
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "w");
    // The descriptor belongs to the stream once _fdopen succeeds; until then it must be closed
    // here or it leaks.
    if (file == nullptr) _close(fd);
#else
    // O_EXCL makes the test for an existing file and its creation one step, so no other process
    // can slip a file in between.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
#endif
    return file;
}

}  // namespace

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// MinGW-w64's threads library gives Windows the same clock (from GetProcessTimes).
int64_t process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // The cast comes first so that the product is 64 bits wide even where tv_sec is narrower: 2 s
    // and 5 ns give 2'000'000'005.
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Writes whatever an explicit write has not; after one, file_ is null and this does nothing.
WindowTrace::~WindowTrace() {
    write();
}

void WindowTrace::start() {
    start(std::getenv("PLUMMET_TRACE"));
}

void WindowTrace::start(const char* path) {
    // A trace already on keeps its file and records; an unset or empty variable leaves the trace
    // off.
    if (file_ != nullptr || path == nullptr || *path == '\0') return;
    file_ = create_new_file(path);
    if (file_ == nullptr) {
        std::fprintf(stderr, "plummet: PLUMMET_TRACE: cannot make %s: %s; no trace is written\n",
                     path, std::strerror(errno));
        return;
    }
    path_ = path;
    // Room for 65,536 records up front, so that the vector does not grow during the first measured
    // calls.
    records_.reserve(1 << 16);
    left_out_ = 0;
}

void WindowTrace::write() {
    if (file_ == nullptr) return;
    std::FILE* out = file_;
    for (const Record& r : records_) {
        switch (r.kind) {
            case Kind::present:
            case Kind::redraw:
                std::fprintf(out, "%s %lld %lld %lld %lld %lld\n",
                             r.kind == Kind::present ? "present" : "redraw", ll(r.a), ll(r.b),
                             ll(r.c), ll(r.d), ll(r.e));
                break;
            case Kind::key_seen:
                std::fprintf(out, "key_seen %lld\n", ll(r.a));
                break;
            case Kind::key_queued:
                std::fprintf(out, "key_queued %lld %lld\n", ll(r.a), ll(r.b));
                break;
            case Kind::wait:
                std::fprintf(out, "wait %lld %lld %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c),
                             ll(r.d), ll(r.e));
                break;
            case Kind::path:
                std::fprintf(out, "path %lld\n", ll(r.a));
                break;
        }
    }
    // The error flag is read before fclose, after which the stream may not be touched. fclose
    // flushes what is still buffered, so it can fail by itself.
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written)
        std::fprintf(stderr, "plummet: PLUMMET_TRACE: cannot write %s\n", path_.c_str());
    if (left_out_ > 0)
        std::fprintf(stderr, "plummet: PLUMMET_TRACE: %llu records past the first %llu left out\n",
                     static_cast<unsigned long long>(left_out_),
                     static_cast<unsigned long long>(kMaxRecords));
    // From here on() is false, and a second write returns at its first line.
    file_ = nullptr;
    records_ = {};
}
