#include "platform/sdl/sdl_renderer.h"

#include <cstddef>
#include <cstring>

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
    changes_.forget();
}

void SdlRenderer::present(const Frame& frame, DisplayTime& time) {
    const RowSpan rows = keep(frame);
    if (rows.empty()) return;  // the picture shown already
    upload(rows, time);
    show(time);
}

// The rows the screen reports changed (every row of a frame that is not the screen's) are
// compared with the kept ones; the first frame, and one of other colours, is taken whole.
RowSpan SdlRenderer::keep(const Frame& frame) {
    const RowSpan touched = changes_.follow(frame);
    const bool whole = !have_frame_ || frame.rgb != last_rgb_;
    last_pixels_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
    last_rgb_ = frame.rgb;
    have_frame_ = true;
    if (whole) {
        std::memcpy(last_pixels_.data(), frame.pixels, last_pixels_.size());
        return kAllRows;
    }
    RowSpan differing{};
    for (int y = touched.first_row; y < touched.end_row; ++y) {
        if (!changes_.row_changed(y)) continue;
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * kScreenWidthPx;
        if (std::memcmp(last_pixels_.data() + at, frame.pixels + at, kScreenWidthPx) == 0) continue;
        std::memcpy(last_pixels_.data() + at, frame.pixels + at, kScreenWidthPx);
        differing = widened(differing, y, y + 1);
    }
    return differing;
}

void SdlRenderer::reset_device() {
    if (renderer_ == nullptr) return;
    create_texture();
    DisplayTime untimed(false, nullptr);
    upload(kAllRows, untimed);
}

void SdlRenderer::upload(RowSpan rows, DisplayTime& time) {
    if (!have_frame_ || texture_ == nullptr || rows.empty()) return;
    const SDL_Rect band{0, rows.first_row, kScreenWidthPx, rows.end_row - rows.first_row};
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, &band, &texels, &pitch_bytes) != 0) return;
    uint32_t words[16] = {};
    for (size_t i = 0; i < 16; ++i)
        words[i] = output_word(last_rgb_[i], PixelOrder::xrgb8888);
    auto* out = static_cast<uint8_t*>(texels);
    for (int y = rows.first_row; y < rows.end_row; ++y, out += pitch_bytes) {
        const ColorIndex* row = last_pixels_.data() + static_cast<ptrdiff_t>(y) * kScreenWidthPx;
        auto* texel = reinterpret_cast<uint32_t*>(out);
        for (int x = 0; x < kScreenWidthPx; ++x)
            texel[x] = words[row[x] & 15];
    }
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
