// The window's picture drawn by the program itself under SDL's X11 video driver: a connection of
// its own to the window's display and a shared-memory image of the window's size, which the frames
// are written into and put on the window rectangle by rectangle, with no round trip per frame.
// Where the build has no X11 with its shared-memory extension (platform/sdl/CMakeLists.txt), or
// the display cannot take such an image, it does not open and SDL's framebuffer is used instead.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/scaling/window_picture.h"
#include "platform/window_core/window_trace.h"
#include "runtime/frame.h"

class X11Picture {
  public:
    // Why the picture did not open; none when it did.
    enum class Refusal : uint8_t {
        none,
        not_built,         // the build found no X11 with its shared-memory extension
        not_x11,           // SDL's video driver is another
        no_display,        // no connection of our own to the window's display
        no_shared_memory,  // the display has no MIT-SHM
        visual,            // the window's pixels are not 32-bit words of 0x??RRGGBB
        no_image,          // the image or its shared segment could not be made or attached
    };
    enum class Shown : uint8_t { shown, failed };

    X11Picture();
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // Opens on SDL's window, with an image of its size in pixels.
    Refusal open(SDL_Window* window);
    // Stops putting and waits until the display has handled every request of ours, then lets go
    // of the image and the connection: the window may be destroyed after this.
    void close();
    bool is_open() const;

    // Shows the frame in a window of width_px x height_px pixels: only what changed since the
    // frame before, or, without a frame (a redraw), the whole image as it is. An image of another
    // size is made anew and written whole. failed: the display refused a request of ours (the
    // picture is then closed), or a new image could not be made.
    Shown show(WindowPicture& picture, const Frame* frame, int width_px, int height_px,
               DisplayTime& time);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
