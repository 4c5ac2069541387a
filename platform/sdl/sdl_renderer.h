// The SDL window's second way to show frames, where the system gives no framebuffer of 32-bit
// pixels (Wayland without XWayland, unusual pixel formats): the picture is scaled on the CPU by
// the shared WindowPicture, as on the framebuffer path, into a texture of the window's size in
// pixels that SDL's 2D renderer copies as it is. Only the rectangles that changed are uploaded;
// a frame that changed nothing is not shown again.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/scaling/window_picture.h"
#include "platform/window_core/window_trace.h"
#include "runtime/frame.h"

class SdlRenderer {
  public:
    SdlRenderer() = default;
    ~SdlRenderer() { destroy(); }
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // A renderer for the window; false when SDL has none.
    bool create(SDL_Window* window);
    void destroy();
    // How frames are scaled (--scale); the next show rewrites the picture whole.
    void set_scale(ScaleMode mode) { picture_.set_scale(mode); }

    // Scales the frame into the picture and shows what changed; time adds up SDL's calls.
    void present(const Frame& frame, DisplayTime& time);
    // Shows the picture again whole, fitted to the window's pixels (black before a frame).
    void show(DisplayTime& time);
    // The device was reset and the texture lost with it: the next show makes it again.
    void reset_device();

  private:
    // The texture and the pixels for the renderer's output size; false when there is none.
    // A new size (or a lost texture) makes both anew, and the picture is rewritten whole.
    bool fit_output();
    void update(const SDL_Rect* rect);
    void copy_and_present();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_px_ = 0;
    int texture_height_px_ = 0;
    std::vector<uint32_t> pixels_;  // the texture's content, rows texture_width_px_ apart
    WindowPicture picture_;
};
