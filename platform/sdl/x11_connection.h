// The SDL window's X connection, polled directly where the build has Linux's ppoll
// (platform/sdl/CMakeLists.txt): a wait with a timeout in nanoseconds, where SDL's own counts
// milliseconds, and where the build also has timerfd, a wait until a time of the monotonic
// clock, which ends on time without waking early. Without ppoll, or under another video driver,
// there is none to poll.
#pragma once

#include <SDL.h>

#include <cstdint>

class X11Connection {
  public:
    X11Connection() = default;
    ~X11Connection() { forget(); }
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Finds the window's connection; none under other video drivers and without ppoll.
    void find(SDL_Window* window);
    void forget();
    bool found() const { return fd_ >= 0; }
    // Whether poll_until can wait until a time: a timer of the monotonic clock was made.
    bool waits_until() const { return timer_fd_ >= 0; }

    enum class Poll : uint8_t { ready, ran_out, failed };
    // Waits at most length_ns for the connection to bring something to read (or a signal).
    Poll poll(int64_t length_ns) const;
    // Waits until end_ns of the monotonic clock (monotonic_ns()) for the same, where
    // waits_until(); else as poll of the length from now.
    Poll poll_until(int64_t end_ns) const;

  private:
    int fd_ = -1;
    int timer_fd_ = -1;
};
