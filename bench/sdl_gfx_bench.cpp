// The same work done by SDL2_gfx and SDL_FillRect on an 8-bit surface of the screen's size: the
// outline of the radius-30 (and 200) ellipse that plummet's circles draw, the long clipped line
// and the full-screen fill. Their pixels differ from plummet's; the work is the same.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <benchmark/benchmark.h>

#include "runtime/frame.h"
#include "runtime/raster.h"
#include "runtime/screen.h"

namespace {

// An 8-bit surface of 640 x 350 with a 16-colour palette, and SDL's software renderer on it.
class IndexedTarget {
  public:
    IndexedTarget() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidthPx, kScreenHeightPx, 8,
                                                  SDL_PIXELFORMAT_INDEX8);
        if (surface_ == nullptr) return;
        SDL_Color colors[16] = {};
        for (int i = 0; i < 16; ++i) {
            const uint32_t rgb = color_value_rgb(kDefaultPalette[static_cast<size_t>(i)]);
            colors[i] = {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                         static_cast<Uint8>(rgb), 255};
        }
        SDL_SetPaletteColors(surface_->format->palette, colors, 0, 16);
        SDL_FillRect(surface_, nullptr, 0);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~IndexedTarget() {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
    }
    IndexedTarget(const IndexedTarget&) = delete;
    IndexedTarget& operator=(const IndexedTarget&) = delete;

    bool ready(benchmark::State& state) const {
        if (renderer_ != nullptr) return true;
        state.SkipWithError(SDL_GetError());
        return false;
    }
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }

    // Pixels that are no longer 0: a check that the work was really done.
    int drawn_pixels() const {
        int count = 0;
        const auto* rows = static_cast<const uint8_t*>(surface_->pixels);
        for (int y = 0; y < surface_->h; ++y)
            for (int x = 0; x < surface_->w; ++x)
                count += rows[y * surface_->pitch + x] != 0 ? 1 : 0;
        return count;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

void expect_drawn(benchmark::State& state, const IndexedTarget& target) {
    if (target.drawn_pixels() == 0) state.SkipWithError("nothing was drawn");
}

// plummet's circle of radius r is an ellipse of horizontal radius r and vertical S(r).
void ellipse_outline(benchmark::State& state, int radius) {
    IndexedTarget target;
    if (!target.ready(state)) return;
    const auto vertical = static_cast<Sint16>(aspect_scale(radius));
    for (auto _ : state) {
        ellipseRGBA(target.renderer(), 320, 175, static_cast<Sint16>(radius), vertical, 255, 255,
                    255, 255);
        SDL_RenderFlush(target.renderer());
    }
    expect_drawn(state, target);
}

void BM_GfxCircle30(benchmark::State& state) {
    ellipse_outline(state, 30);
}
BENCHMARK(BM_GfxCircle30)->Name("circle_r30/sdl2_gfx");

void BM_GfxCircle200(benchmark::State& state) {
    ellipse_outline(state, 200);
}
BENCHMARK(BM_GfxCircle200)->Name("circle_r200/sdl2_gfx");

void BM_GfxLongClippedLine(benchmark::State& state) {
    IndexedTarget target;
    if (!target.ready(state)) return;
    for (auto _ : state) {
        lineRGBA(target.renderer(), -200, -100, 900, 500, 255, 255, 85, 255);
        SDL_RenderFlush(target.renderer());
    }
    expect_drawn(state, target);
}
BENCHMARK(BM_GfxLongClippedLine)->Name("line_clipped/sdl2_gfx");

void BM_SdlFullScreenFill(benchmark::State& state) {
    IndexedTarget target;
    if (!target.ready(state)) return;
    for (auto _ : state) {
        SDL_FillRect(target.surface(), nullptr, 9);
        benchmark::ClobberMemory();
    }
    expect_drawn(state, target);
}
BENCHMARK(BM_SdlFullScreenFill)->Name("fill_screen/sdl_fillrect");

}  // namespace
