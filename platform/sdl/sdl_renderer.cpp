/*
 * Draws frames through an SDL renderer, for windows whose framebuffer cannot be used. The picture
 * is written into a pixel buffer, uploaded to one streaming texture, and that texture is stretched
 * over the whole output. Both ways of drawing start with fit_output, which keeps buffer and
 * texture at one size, and draw nothing if it fails.
 */
#include "platform/sdl/sdl_renderer.h"

#include <algorithm>
#include <cstddef>

bool SdlRenderer::create(SDL_Window* window) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr;
}

// The texture goes first, because SDL frees a renderer's textures along with it. Null checks let
// this run without a successful create, or twice.
void SdlRenderer::destroy() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    texture_width_px_ = 0;
    texture_height_px_ = 0;
    picture_.forget_output();
}

bool SdlRenderer::fit_output() {
    if (renderer_ == nullptr) return false;
    int width_px = 0;
    int height_px = 0;
    // In pixels, not window points, so a high-DPI window is filled at its full resolution.
    if (SDL_GetRendererOutputSize(renderer_, &width_px, &height_px) != 0 || width_px <= 0 ||
        height_px <= 0)
        return false;
    // A GPU's textures have a largest size: beyond it the texture is made smaller, in both
    // sides alike, and SDL scales it up to the output.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
        // The smaller ratio rules: an output of 8192 x 4096 with a limit of 4096 each way gives
        // 0.5, so 4096 x 2048.
        const double fits = std::min({1.0, static_cast<double>(info.max_texture_width) / width_px,
                                      static_cast<double>(info.max_texture_height) / height_px});
        width_px = std::max(1, static_cast<int>(width_px * fits));
        height_px = std::max(1, static_cast<int>(height_px * fits));
    }
    if (texture_ != nullptr && width_px == texture_width_px_ && height_px == texture_height_px_)
        return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // Words of 0x??RRGGBB without alpha: the texture is copied, never blended.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width_px, height_px);
    if (texture_ == nullptr) {
        texture_width_px_ = 0;
        texture_height_px_ = 0;
        return false;
    }
    texture_width_px_ = width_px;
    texture_height_px_ = height_px;
    pixels_.assign(static_cast<size_t>(width_px) * static_cast<size_t>(height_px), 0);
    // The buffer was cleared and may have moved, so the next fit must treat all of it as new.
    picture_.forget_output();
    return true;
}

// Uploads a rectangle of the pixels, or all of them (rect null).
void SdlRenderer::update(const SDL_Rect* rect) {
    // The pitch is a full buffer row even for a narrow rectangle. In a buffer 800 wide, x 10 and y
    // 2 start at word 1610.
    const int pitch_bytes = texture_width_px_ * static_cast<int>(sizeof(uint32_t));
    const uint32_t* from = pixels_.data();
    if (rect != nullptr) from += static_cast<ptrdiff_t>(rect->y) * texture_width_px_ + rect->x;
    SDL_UpdateTexture(texture_, rect, from, pitch_bytes);
}

void SdlRenderer::copy_and_present() {
    SDL_SetRenderDrawColor(renderer_, kLetterboxRgb >> 16 & 0xFF, kLetterboxRgb >> 8 & 0xFF,
                           kLetterboxRgb & 0xFF, SDL_ALPHA_OPAQUE);
    // SDL leaves the back buffer undefined after a present, so each one clears and copies in full,
    // however little was uploaded.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlRenderer::present(const Frame& frame, DisplayTime& time) {
    if (!fit_output()) return;
    const bool whole =
        picture_.fit(pixels_.data(), texture_width_px_, texture_height_px_, texture_width_px_);
    const std::vector<PixelRect>& changed = picture_.write(frame);
    if (!whole && changed.empty()) return;  // the picture shown already
    time.measure([&] {
        if (whole) {
            update(nullptr);
        } else {
            // The texture keeps earlier uploads, so the changed rectangles are enough.
            for (const PixelRect& r : changed) {
                const SDL_Rect rect{r.left_px, r.top_px, r.width_px, r.height_px};
                update(&rect);
            }
        }
        copy_and_present();
    });
}

void SdlRenderer::show(DisplayTime& time) {
    if (!fit_output()) return;
    // Forgetting makes fit lay out the kept picture again, without a new frame.
    picture_.forget_output();
    picture_.fit(pixels_.data(), texture_width_px_, texture_height_px_, texture_width_px_);
    time.measure([this] {
        update(nullptr);
        copy_and_present();
    });
}

// The renderer stays; with no texture, the next fit_output makes one and the whole picture is
// uploaded again.
void SdlRenderer::reset_device() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    texture_width_px_ = 0;
    texture_height_px_ = 0;
}
