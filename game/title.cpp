#include "game/title.h"

#include <array>

#include "runtime/screen.h"
#include "runtime/timing.h"

namespace {

enum class Element : uint8_t { disc, box, line };

// One element of the title picture: a disc (centre, radius), a box or a line (two corners).
struct PictureElement {
    Element kind;
    int16_t x1, y1, x2, y2;  // for a disc: the centre, and x2 the radius
    int16_t color;
};

constexpr int16_t kBrown = 6, kYellow = 14, kBlack = 0, kRed = 4, kCyan = 3;

// The face: hair, dark glasses with red lenses, nose and mouth.
constexpr std::array<PictureElement, 11> kTitlePicture = {{
    {Element::disc, 320, 146, 202, 0, kBrown},    // hair, showing as a crescent
    {Element::disc, 320, 160, 200, 0, kYellow},   // face
    {Element::disc, 210, 130, 40, 0, kBlack},     // left glass
    {Element::disc, 420, 130, 40, 0, kBlack},     // right glass
    {Element::box, 120, 120, 520, 140, kBlack},   // bar across the face
    {Element::box, 210, 100, 420, 160, kBlack},   // bridge joining the glasses
    {Element::disc, 240, 130, 30, 0, kRed},       // left lens
    {Element::disc, 400, 130, 30, 0, kRed},       // right lens
    {Element::line, 315, 200, 300, 190, kBlack},  // nose, upper stroke
    {Element::line, 300, 190, 320, 170, kBlack},  // nose, lower stroke
    {Element::line, 290, 250, 350, 250, kBlack},  // mouth
}};

constexpr int16_t kAircraftStepPx = 10;
constexpr int16_t kLastAircraftX = 640;
constexpr int16_t kReleaseX = 290;
constexpr int16_t kFigureYAtRelease = 120;
constexpr int16_t kFigureStepPx = 10;
constexpr float kStepPauseCount = 5000;

}  // namespace

void draw_title_picture() {
    for (const PictureElement& e : kTitlePicture) {
        switch (e.kind) {
            case Element::disc:
                // Outline, then a fill from the centre up to it.
                draw_circle(e.x1, e.y1, static_cast<float>(e.x2), e.color);
                paint(e.x1, e.y1, e.color);
                break;
            case Element::box:
                fill_box(e.x1, e.y1, e.x2, e.y2, e.color);
                break;
            case Element::line:
                draw_line(e.x1, e.y1, e.x2, e.y2, e.color);
                break;
        }
    }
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
    fill_box(0, 0, 640, 350, 15);
    draw_title_picture();
    sleep_seconds(1);
    clear_screen();
    set_colors(7, 9);

    for (int16_t aircraft_x = 0; aircraft_x <= kLastAircraftX; aircraft_x += kAircraftStepPx) {
        draw_aircraft(aircraft_x, 15);
        fill_box(320, figure_y, 325, static_cast<int16_t>(figure_y + 10), kCyan);
        if (aircraft_x == kReleaseX) {
            figure_released = true;
            figure_y = kFigureYAtRelease;
        }
        if (figure_released) figure_y += kFigureStepPx;
        counted_pause(kStepPauseCount);
        draw_aircraft(aircraft_x, 0);
        // The erasing box lies 5 rows above the one just drawn, so the figure leaves a trail
        // of 5 rows that the next step's erasing clears.
        fill_box(320, static_cast<int16_t>(figure_y - 15), 325, static_cast<int16_t>(figure_y - 5),
                 0);
    }
}
