#include "game/figures.h"

#include <array>

#include "runtime/screen.h"

namespace {

enum class Op : uint8_t { circle, paint, box, line };

// One drawing call relative to the reference point; circles use x2 as the radius.
struct FigureStep {
    Op op;
    int16_t x1, y1, x2, y2;
    int16_t color;
};

void draw_figure(const FigureStep* steps, size_t count, int16_t x, int16_t y) {
    for (size_t i = 0; i < count; ++i) {
        const FigureStep& s = steps[i];
        const int16_t ax = static_cast<int16_t>(x + s.x1);
        const int16_t ay = static_cast<int16_t>(y + s.y1);
        switch (s.op) {
            case Op::circle:
                draw_circle(ax, ay, static_cast<float>(s.x2), s.color);
                break;
            case Op::paint:
                paint(ax, ay, s.color);
                break;
            case Op::box:
                fill_box(ax, ay, static_cast<int16_t>(x + s.x2), static_cast<int16_t>(y + s.y2),
                         s.color);
                break;
            case Op::line:
                draw_line(ax, ay, static_cast<int16_t>(x + s.x2), static_cast<int16_t>(y + s.y2),
                          s.color);
                break;
        }
    }
}

template <size_t N>
void draw_figure(const std::array<FigureStep, N>& steps, int16_t x, int16_t y) {
    draw_figure(steps.data(), N, x, y);
}

constexpr int16_t kYellow = 14, kGreen = 2, kRed = 4, kBrown = 6, kWhite = 15, kBackground = 0,
                  kLightCyan = 11, kLightGrey = 7;

// The hands sit at x - 8 and x + 7, one pixel off symmetry.
constexpr std::array<FigureStep, 15> kJumper = {{
    {Op::circle, 0, 17, 4, 0, kYellow},   // head, outline
    {Op::paint, 0, 17, 0, 0, kYellow},    // head, filled
    {Op::box, -7, 21, 7, 31, kGreen},     // body
    {Op::box, -10, 21, 10, 25, kGreen},   // shoulders
    {Op::box, -10, 15, -5, 21, kGreen},   // left arm, raised
    {Op::box, 10, 15, 5, 21, kGreen},     // right arm, raised
    {Op::circle, -8, 13, 2, 0, kYellow},  // left hand, outline
    {Op::paint, -8, 13, 0, 0, kYellow},   // left hand, filled
    {Op::circle, 7, 13, 2, 0, kYellow},   // right hand, outline
    {Op::paint, 7, 13, 0, 0, kYellow},    // right hand, filled
    {Op::box, -7, 31, 7, 33, kRed},       // hips
    {Op::box, -7, 31, -2, 38, kRed},      // left leg
    {Op::box, 7, 31, 2, 38, kRed},        // right leg
    {Op::box, -9, 39, -2, 41, kBrown},    // left foot
    {Op::box, 2, 39, 9, 41, kBrown},      // right foot
}};

constexpr std::array<FigureStep, 7> kCanopy = {{
    {Op::circle, 0, 0, 20, 0, kWhite},        // canopy disc, outline
    {Op::paint, 0, 0, 0, 0, kWhite},          // canopy disc, filled
    {Op::circle, 0, 15, 20, 0, kBackground},  // lower edge of the canopy
    {Op::paint, 0, 15, 0, 0, kBackground},    // the disc back to background inside it
    {Op::line, -20, 5, -5, 15, kLightCyan},   // left suspension line
    {Op::line, 20, 5, 5, 15, kLightCyan},     // right suspension line
    {Op::line, 0, 0, 0, 15, kLightCyan},      // middle suspension line
}};

constexpr std::array<FigureStep, 1> kObstacle = {{
    {Op::box, -35, -7, 35, 7, kLightGrey},
}};

}  // namespace

void draw_jumper(int16_t x, int16_t y) {
    draw_figure(kJumper, x, y);
}

void draw_canopy(int16_t x, int16_t y) {
    draw_figure(kCanopy, x, y);
}

void draw_cloud(int16_t left_x, int16_t y) {
    // 51 outlines of radius 30, one per column from the left end, not filled.
    for (int16_t i = left_x; i <= left_x + 50; ++i)
        draw_circle(i, y, 30.0f, kWhite);
}

void draw_obstacle(int16_t x, int16_t y) {
    draw_figure(kObstacle, x, y);
}
