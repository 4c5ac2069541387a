#include "platform/sdl/x11_connection.h"

#if PLUMMET_HAVE_PPOLL
#include <SDL_syswm.h>
#include <poll.h>
#endif

#include <cerrno>
#include <ctime>

void X11Connection::find(SDL_Window* window) {
    fd_ = -1;
#if PLUMMET_HAVE_PPOLL && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        fd_ = ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
}

X11Connection::Poll X11Connection::poll(int64_t length_ns) const {
#if PLUMMET_HAVE_PPOLL
    const timespec timeout{static_cast<time_t>(length_ns / 1'000'000'000),
                           static_cast<long>(length_ns % 1'000'000'000)};
    pollfd connection{fd_, POLLIN, 0};
    const int ready = ppoll(&connection, 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return Poll::failed;
    return ready == 0 ? Poll::ran_out : Poll::ready;
#else
    (void)length_ns;
    return Poll::failed;
#endif
}
