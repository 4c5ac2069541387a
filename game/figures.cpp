#include "game/figures.h"

#include <array>

#include "runtime/screen.h"

namespace {

using Op = FigureStep::Op;
using enum PaletteColor;

// The hands sit at x - 8 and x + 7, one pixel off symmetry.
constexpr std::array<FigureStep, 12> kJumper = {{
    {Op::disc, 0, 17, 4, 0, yellow},    // head
    {Op::box, -7, 21, 7, 31, green},    // body
    {Op::box, -10, 21, 10, 25, green},  // shoulders
    {Op::box, -10, 15, -5, 21, green},  // left arm, raised
    {Op::box, 10, 15, 5, 21, green},    // right arm, raised
    {Op::disc, -8, 13, 2, 0, yellow},   // left hand
    {Op::disc, 7, 13, 2, 0, yellow},    // right hand
    {Op::box, -7, 31, 7, 33, red},      // hips
    {Op::box, -7, 31, -2, 38, red},     // left leg
    {Op::box, 7, 31, 2, 38, red},       // right leg
    {Op::box, -9, 39, -2, 41, brown},   // left foot
    {Op::box, 2, 39, 9, 41, brown},     // right foot
}};

constexpr std::array<FigureStep, 5> kCanopy = {{
    {Op::disc, 0, 0, 20, 0, white},          // canopy disc
    {Op::disc, 0, 15, 20, 0, background},    // its lower edge, the disc inside back to background
    {Op::line, -20, 5, -5, 15, light_cyan},  // left suspension line
    {Op::line, 20, 5, 5, 15, light_cyan},    // right suspension line
    {Op::line, 0, 0, 0, 15, light_cyan},     // middle suspension line
}};

constexpr std::array<FigureStep, 1> kObstacle = {{
    {Op::box, -35, -7, 35, 7, light_grey},
}};

constexpr int16_t kCloudOutlines = 51;
constexpr float kCloudRadius = 30.0f;

}  // namespace

void draw_figure(std::span<const FigureStep> steps, int16_t x, int16_t y) {
    for (const FigureStep& s : steps) {
        const int16_t ax = static_cast<int16_t>(x + s.x1);
        const int16_t ay = static_cast<int16_t>(y + s.y1);
        const int16_t bx = static_cast<int16_t>(x + s.x2);
        const int16_t by = static_cast<int16_t>(y + s.y2);
        const int16_t color = color_index(s.color);
        switch (s.op) {
            case Op::circle:
                draw_circle(ax, ay, static_cast<float>(s.x2), color);
                break;
            case Op::disc:
                draw_circle(ax, ay, static_cast<float>(s.x2), color);
                paint(ax, ay, color);
                break;
            case Op::paint:
                paint(ax, ay, color);
                break;
            case Op::box:
                fill_box(ax, ay, bx, by, color);
                break;
            case Op::line:
                draw_line(ax, ay, bx, by, color);
                break;
        }
    }
}

void draw_jumper(int16_t x, int16_t y) {
    draw_figure(kJumper, x, y);
}

void draw_canopy(int16_t x, int16_t y) {
    draw_figure(kCanopy, x, y);
}

void draw_cloud(int16_t left_x, int16_t y) {
    // 51 outlines of radius 30, one per column from the left end, not filled.
    for (int16_t i = left_x; i < left_x + kCloudOutlines; ++i)
        draw_circle(i, y, kCloudRadius, color_index(white));
}

void draw_obstacle(int16_t x, int16_t y) {
    draw_figure(kObstacle, x, y);
}
