#include "game/landing.h"

#include <array>

#include "game/figures.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timing.h"

namespace {
constexpr int16_t kLandingX = 320;
constexpr int16_t kFirstY = -40;
constexpr int16_t kLastY = 210;
constexpr int16_t kStepPx = 5;
constexpr float kStartPauseCount = 200000;
constexpr float kStepPauseCount = 3000;

// Erasing stops at the circle's outline: the jumper's lower body stays, and the next step covers
// or clears what is left (the foot edges linger for two steps).
constexpr std::array<FigureStep, 1> kEraser = {{
    {FigureStep::Op::disc, 0, 0, 25, 0, PaletteColor::background},
}};
}  // namespace

void draw_landing_figures(int16_t landing_y) {
    draw_canopy(kLandingX, landing_y);
    draw_jumper(kLandingX, landing_y);
}

void erase_landing_figures(int16_t landing_y) {
    draw_figure(kEraser, kLandingX, landing_y);
}

void play_landing() {
    int16_t landing_y = kFirstY;

    set_screen_mode();
    clear_screen();
    set_colors(0, 9);
    fill_box(0, 250, 640, 350, color_index(PaletteColor::green));  // the ground
    counted_pause(kStartPauseCount);

    for (landing_y = kFirstY; landing_y <= kLastY; landing_y += kStepPx) {
        draw_landing_figures(landing_y);
        counted_pause(kStepPauseCount);
        erase_landing_figures(landing_y);
    }
    // landing_y is 215 here, the value that ended the loop.
    draw_landing_figures(landing_y);

    set_colors(15, 0);
    clear_screen();
    print_line("You survived!");
    end_program();
}
