// The SDL window's second way to show frames: SDL's 2D renderer scaling a 640 x 350 texture,
// where the system gives no framebuffer of 32-bit pixels (Wayland without XWayland, unusual
// pixel formats). It keeps the last frame, for redraws and for a texture that must be rebuilt,
// and uploads only the rows that changed (those the screen reports, that differ); a frame
// that changed nothing is not shown again.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/window_core/window_trace.h"
#include "runtime/frame.h"

class SdlRenderer {
  public:
    SdlRenderer() = default;
    ~SdlRenderer() { destroy(); }
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // A renderer and its texture for the window; false when SDL has neither.
    bool create(SDL_Window* window);
    void destroy();

    // Keeps the frame and shows it; time adds up what SDL's calls take.
    void present(const Frame& frame, DisplayTime& time);
    // Shows the last frame again, letterboxed in the window's pixels (black before the first).
    void show(DisplayTime& time);
    // The device was reset and the texture lost with it: it is made again, with the last frame.
    void reset_device();

  private:
    bool create_texture();
    // Rows [first_row, end_row) of the last frame into the texture.
    void upload(RowSpan rows, DisplayTime& time);
    // Keeps the frame's rows that differ from the last frame's; returns the span of them.
    RowSpan keep(const Frame& frame);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<ColorIndex> last_pixels_;
    std::array<uint32_t, 16> last_rgb_{};
    bool have_frame_ = false;
    FrameChanges changes_;
};
