#include "game/title.h"

#include <array>

#include "game/figures.h"
#include "runtime/screen.h"
#include "runtime/timing.h"

namespace {

using Op = FigureStep::Op;
using enum PaletteColor;

// The face: hair, dark glasses with red lenses, nose and mouth, drawn at the screen's origin.
constexpr std::array<FigureStep, 11> kTitlePicture = {{
    {Op::disc, 320, 146, 202, 0, brown},    // hair, showing as a crescent
    {Op::disc, 320, 160, 200, 0, yellow},   // face
    {Op::disc, 210, 130, 40, 0, black},     // left glass
    {Op::disc, 420, 130, 40, 0, black},     // right glass
    {Op::box, 120, 120, 520, 140, black},   // bar across the face
    {Op::box, 210, 100, 420, 160, black},   // bridge joining the glasses
    {Op::disc, 240, 130, 30, 0, red},       // left lens
    {Op::disc, 400, 130, 30, 0, red},       // right lens
    {Op::line, 315, 200, 300, 190, black},  // nose, upper stroke
    {Op::line, 300, 190, 320, 170, black},  // nose, lower stroke
    {Op::line, 290, 250, 350, 250, black},  // mouth
}};

constexpr int16_t kAircraftStepPx = 10;
constexpr int16_t kLastAircraftX = 640;
constexpr int16_t kReleaseX = 290;
constexpr int16_t kFigureYAtRelease = 120;
constexpr int16_t kFigureStepPx = 10;
constexpr float kStepPauseCount = 5000;

}  // namespace

void draw_title_picture() {
    draw_figure(kTitlePicture, 0, 0);
}

void draw_aircraft(int16_t x, int16_t color) {
    fill_box(x, 100, static_cast<int16_t>(x + 150), 120, color);  // body
    fill_box(x, 85, static_cast<int16_t>(x + 20), 100, color);    // tail fin
}

void play_title() {
    int16_t figure_y = -100;
    bool figure_released = false;

    set_screen_mode();
    clear_screen();
    fill_box(0, 0, 640, 350, color_index(white));
    draw_title_picture();
    sleep_seconds(1);
    clear_screen();
    set_colors(7, 9);

    for (int16_t aircraft_x = 0; aircraft_x <= kLastAircraftX; aircraft_x += kAircraftStepPx) {
        draw_aircraft(aircraft_x, color_index(white));
        fill_box(320, figure_y, 325, static_cast<int16_t>(figure_y + 10), color_index(cyan));
        if (aircraft_x == kReleaseX) {
            figure_released = true;
            figure_y = kFigureYAtRelease;
        }
        if (figure_released) figure_y += kFigureStepPx;
        counted_pause(kStepPauseCount);
        draw_aircraft(aircraft_x, color_index(background));
        // The erasing box lies 5 rows above the one just drawn, so the figure leaves a trail
        // of 5 rows that the next step's erasing clears.
        fill_box(320, static_cast<int16_t>(figure_y - 15), 325, static_cast<int16_t>(figure_y - 5),
                 color_index(background));
    }
}
