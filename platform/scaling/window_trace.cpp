/*
 * Collects timing records in memory and turns them into lines of text at the end, so no file is
 * written while times are taken. A record noted before start has switched the trace on is dropped,
 * and write empties the list and switches it off.
 */
#include "platform/scaling/window_trace.h"

#include <cstdio>
#include <cstdlib>

namespace {
// int64_t may be long or long long by platform, while %lld wants exactly long long.
long long ll(int64_t v) {
    return static_cast<long long>(v);
}
}  // namespace

void WindowTrace::start() {
    const char* path = std::getenv("PLUMMET_TRACE");
    if (path == nullptr || *path == '\0') return;
    path_ = path;
    // Room for 65,536 records, so noting does not reallocate before that many.
    records_.reserve(1 << 16);
    on_ = true;
}

void WindowTrace::write() {
    if (!on_) return;
    std::FILE* out = std::fopen(path_.c_str(), "w");
    if (out != nullptr) {
        for (const Record& r : records_) {
            switch (r.kind) {
                case Kind::present:
                case Kind::redraw:
                    std::fprintf(out, "%s %lld %lld %lld %lld %lld\n",
                                 r.kind == Kind::present ? "present" : "redraw", ll(r.a), ll(r.b),
                                 ll(r.c), ll(r.d), ll(r.e));
                    break;
                case Kind::key_seen:
                case Kind::key_queued:
                    std::fprintf(out, "%s %lld\n",
                                 r.kind == Kind::key_seen ? "key_seen" : "key_queued", ll(r.a));
                    break;
                case Kind::wait:
                    std::fprintf(out, "wait %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c));
                    break;
                case Kind::path:
                    std::fprintf(out, "path %lld\n", ll(r.a));
                    break;
            }
        }
        std::fclose(out);
    }
    records_.clear();
    on_ = false;
}
