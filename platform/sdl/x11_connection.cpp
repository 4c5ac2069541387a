#include "platform/sdl/x11_connection.h"

#if PLUMMET_HAVE_PPOLL
#include <SDL_syswm.h>
#include <poll.h>
#endif
#if PLUMMET_HAVE_TIMERFD
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/window_core/window_trace.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

timespec timespec_of(int64_t ns) {
    return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

}  // namespace

void X11Connection::find(SDL_Window* window) {
    forget();
#if PLUMMET_HAVE_PPOLL && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        fd_ = ConnectionNumber(info.info.x11.display);
#if PLUMMET_HAVE_TIMERFD
    // The wait's clock is steady_clock's, CLOCK_MONOTONIC (monotonic_ns).
    if (fd_ >= 0) timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
#else
    (void)window;
#endif
}

void X11Connection::forget() {
#if PLUMMET_HAVE_TIMERFD
    if (timer_fd_ >= 0) close(timer_fd_);
#endif
    timer_fd_ = -1;
    fd_ = -1;
}

X11Connection::Poll X11Connection::poll(int64_t length_ns) const {
#if PLUMMET_HAVE_PPOLL
    const timespec timeout = timespec_of(length_ns);
    pollfd connection{fd_, POLLIN, 0};
    const int ready = ppoll(&connection, 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return Poll::failed;
    return ready == 0 ? Poll::ran_out : Poll::ready;
#else
    (void)length_ns;
    return Poll::failed;
#endif
}

// A poll's own timeout ends up to a thousandth of its length late (the kernel's slack for it);
// a timer's ends when the core wakes. The timer is set anew for each wait, which also clears its
// expiry, so it is never read. It is set for the time left rather than for the time itself:
// libfaketime, which the tests use to fix the time of day, moves a timer's absolute time.
X11Connection::Poll X11Connection::poll_until(int64_t end_ns) const {
    const int64_t length_ns = end_ns - monotonic_ns();
#if PLUMMET_HAVE_PPOLL && PLUMMET_HAVE_TIMERFD
    if (timer_fd_ < 0) return poll(std::max<int64_t>(length_ns, 0));
    // A time already past makes the timer due at once; zero would disarm it.
    const itimerspec at{timespec{0, 0}, timespec_of(std::max<int64_t>(length_ns, 1))};
    if (timerfd_settime(timer_fd_, 0, &at, nullptr) != 0) return Poll::failed;
    pollfd both[2] = {{fd_, POLLIN, 0}, {timer_fd_, POLLIN, 0}};
    const int ready = ppoll(both, 2, nullptr, nullptr);
    if (ready < 0 && errno != EINTR) return Poll::failed;
    if (ready > 0 && (both[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) return Poll::ran_out;
    return Poll::ready;
#else
    return poll(std::max<int64_t>(length_ns, 0));
#endif
}
