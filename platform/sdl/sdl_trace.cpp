// The window backend's timing trace: the clocks, and the records written out as text lines of a
// kind and its numbers.
#include "platform/sdl/sdl_trace.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

long long ll(int64_t v) {
    return static_cast<long long>(v);
}

}  // namespace

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void SdlTrace::start() {
    const char* path = SDL_getenv("PLUMMET_TRACE");
    if (path == nullptr || *path == '\0') return;
    path_ = path;
    records_.reserve(1 << 16);
    on_ = true;
}

void SdlTrace::write() {
    if (!on_) return;
    std::FILE* out = std::fopen(path_.c_str(), "w");
    if (out == nullptr) return;
    for (const Record& r : records_) {
        switch (r.kind) {
            // begin, end, ns inside SDL's display calls, CPU ns there, the process's CPU ns at
            // the end
            case Kind::present:
                std::fprintf(out, "present %lld %lld %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c),
                             ll(r.d), ll(r.e));
                break;
            case Kind::redraw:  // the same for a redraw that an event asked for
                std::fprintf(out, "redraw %lld %lld %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c),
                             ll(r.d), ll(r.e));
                break;
            case Kind::key_seen:  // SDL made a key-down event out of the system's
                std::fprintf(out, "key_seen %lld\n", ll(r.a));
                break;
            case Kind::key_queued:  // the key-down reached the key queue
                std::fprintf(out, "key_queued %lld\n", ll(r.a));
                break;
            case Kind::wait:  // a wait began, ended, and its deadline (-1 for none)
                std::fprintf(out, "wait %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c));
                break;
            case Kind::path:  // how frames reach the window: 0 its framebuffer, 1 a renderer
                std::fprintf(out, "path %lld\n", ll(r.a));
                break;
        }
    }
    std::fclose(out);
    records_.clear();
    on_ = false;
}
