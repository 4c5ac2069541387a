#include "platform/sdl/sdl_renderer.h"

#include "platform/scaling/scaled_frame_writer.h"

bool SdlRenderer::create(SDL_Window* window) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr && create_texture();
}

bool SdlRenderer::create_texture() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidthPx, kScreenHeightPx);
    return texture_ != nullptr;
}

void SdlRenderer::destroy() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    have_frame_ = false;
}

void SdlRenderer::present(const Frame& frame, DisplayTime& time) {
    last_pixels_.assign(frame.pixels, frame.pixels + kScreenWidthPx * kScreenHeightPx);
    last_rgb_ = frame.rgb;
    have_frame_ = true;
    upload(time);
    show(time);
}

void SdlRenderer::reset_device() {
    if (renderer_ == nullptr) return;
    create_texture();
    DisplayTime untimed(false, nullptr);
    upload(untimed);
}

void SdlRenderer::upload(DisplayTime& time) {
    if (!have_frame_ || texture_ == nullptr) return;
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch_bytes) != 0) return;
    const Frame copy{last_pixels_.data(), last_rgb_};
    expand_frame(copy, PixelOrder::xrgb8888, static_cast<uint32_t*>(texels),
                 pitch_bytes / static_cast<int>(sizeof(uint32_t)));
    time.measure([this] { SDL_UnlockTexture(texture_); });
}

void SdlRenderer::show(DisplayTime& time) {
    if (renderer_ == nullptr) return;
    time.measure([this] {
        SDL_SetRenderDrawColor(renderer_, kLetterboxRgb >> 16 & 0xFF, kLetterboxRgb >> 8 & 0xFF,
                               kLetterboxRgb & 0xFF, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_);
        int width_px = 0;
        int height_px = 0;
        // In pixels, not window points, so a high-DPI window is filled at its full resolution.
        if (have_frame_ && texture_ != nullptr &&
            SDL_GetRendererOutputSize(renderer_, &width_px, &height_px) == 0) {
            const PixelRect r = letterbox(width_px, height_px);
            const SDL_Rect picture{r.left_px, r.top_px, r.width_px, r.height_px};
            SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
        }
        SDL_RenderPresent(renderer_);
    });
}
