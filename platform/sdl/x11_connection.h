// The SDL window's X connection, polled directly where the build has Linux's ppoll
// (platform/sdl/CMakeLists.txt): a wait with a timeout in nanoseconds, where SDL's own counts
// milliseconds. Without ppoll, or under another video driver, there is none to poll.
#pragma once

#include <SDL.h>

#include <cstdint>

class X11Connection {
  public:
    // Finds the window's connection; none under other video drivers and without ppoll.
    void find(SDL_Window* window);
    void forget() { fd_ = -1; }
    bool found() const { return fd_ >= 0; }

    enum class Poll : uint8_t { ready, ran_out, failed };
    // Waits at most length_ns for the connection to bring something to read (or a signal).
    Poll poll(int64_t length_ns) const;

  private:
    int fd_ = -1;
};
