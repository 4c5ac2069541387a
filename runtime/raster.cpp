#include "runtime/raster.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/font.h"
#include "runtime/ring_buffer.h"

namespace {

// Floor of n / d for d > 0.
int64_t floor_div(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// n / d rounded to the nearest integer, halves away from zero; d != 0.
int64_t round_quotient(int64_t n, int64_t d) {
    const int64_t magnitude = (2 * std::llabs(n) + std::llabs(d)) / (2 * std::llabs(d));
    return ((n < 0) != (d < 0)) ? -magnitude : magnitude;
}

bool on_canvas(const Canvas& canvas, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < canvas.width_px && y < canvas.height_px;
}

// Notes that the pixels of rows first_y..last_y and columns first_x..last_x (all included, on
// the canvas) may have been written. A minimum and a maximum a row, which compilers do for many
// rows at once, also take in a row that had no columns, as it holds kNoFirstColumn and 0.
void note_area(const Canvas& canvas, int64_t first_y, int64_t last_y, int64_t first_x,
               int64_t last_x) {
    if (canvas.rows_written != nullptr)
        *canvas.rows_written =
            widened(*canvas.rows_written, static_cast<int>(first_y), static_cast<int>(last_y) + 1);
    if (canvas.columns_written == nullptr) return;
    int16_t* first = canvas.columns_written->first;
    int16_t* end = canvas.columns_written->end;
    const auto from = static_cast<int16_t>(first_x);
    const auto to = static_cast<int16_t>(last_x + 1);
    for (int64_t y = first_y; y <= last_y; ++y) {
        first[y] = std::min(first[y], from);
        end[y] = std::max(end[y], to);
    }
}

void set_pixel(const Canvas& canvas, int64_t x, int64_t y, ColorIndex color) {
    canvas.pixels[y * canvas.width_px + x] = color;
}

enum OutCode : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

struct Point {
    int64_t x = 0;
    int64_t y = 0;
};

unsigned out_code(const Canvas& canvas, Point p) {
    unsigned code = 0;
    if (p.x < 0) code |= kLeft;
    if (p.x > canvas.width_px - 1) code |= kRight;
    if (p.y < 0) code |= kTop;
    if (p.y > canvas.height_px - 1) code |= kBottom;
    return code;
}

// Cohen-Sutherland clipping with the rounded edge crossings; false when nothing is left.
bool clip_line(const Canvas& canvas, Point& p, Point& q) {
    const int64_t x_max = canvas.width_px - 1;
    const int64_t y_max = canvas.height_px - 1;
    // Every pass puts one end point exactly on an edge it was outside of, and crossings
    // rounded between the two end points never leave the line's bounding box, so a handful
    // of passes always suffices; the bound only guards against a mistake turning into a hang.
    for (int pass = 0; pass < 16; ++pass) {
        unsigned code_p = out_code(canvas, p);
        const unsigned code_q = out_code(canvas, q);
        if ((code_p | code_q) == 0) return true;
        if ((code_p & code_q) != 0) return false;
        if (code_p == 0) {
            std::swap(p, q);
            code_p = code_q;
        }
        if (code_p & (kLeft | kRight)) {
            const int64_t edge = (code_p & kLeft) ? 0 : x_max;
            p.y += round_quotient((q.y - p.y) * (edge - p.x), q.x - p.x);
            p.x = edge;
        } else {
            const int64_t edge = (code_p & kTop) ? 0 : y_max;
            p.x += round_quotient((q.x - p.x) * (edge - p.y), q.y - p.y);
            p.y = edge;
        }
    }
    return false;
}

}  // namespace

int aspect_scale(int v) {
    return static_cast<int>(floor_div(187 * static_cast<int64_t>(v) + 128, 256));
}

void raster_line(Canvas canvas, int x1, int y1, int x2, int y2, ColorIndex color) {
    Point a{x1, y1};
    Point b{x2, y2};
    if (!clip_line(canvas, a, b)) return;
    // The line lies in the box its clipped end points span.
    note_area(canvas, std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.x, b.x),
              std::max(a.x, b.x));
    if (b.x < a.x) std::swap(a, b);
    const int64_t dx = b.x - a.x;
    const int64_t dy = b.y - a.y;
    const int64_t abs_dy = std::llabs(dy);
    const ptrdiff_t row_step = dy >= 0 ? canvas.width_px : -canvas.width_px;
    ColorIndex* pixel = canvas.pixels + a.y * canvas.width_px + a.x;
    // The minor coordinate steps once the exact line is a quarter of the way to its next
    // value: at step i of the major one it is floor((4 minor i + 3 major) / (4 major)). The
    // quotient is kept with its remainder and grows by at most 1 a step, as minor <= major.
    if (abs_dy < dx) {
        const int64_t divisor = 4 * dx;
        int64_t remainder = 3 * dx;
        for (int64_t i = 0;; ++i) {
            *pixel = color;
            if (i == dx) break;
            ++pixel;
            remainder += 4 * abs_dy;
            if (remainder >= divisor) {
                remainder -= divisor;
                pixel += row_step;
            }
        }
    } else if (abs_dy == 0) {
        *pixel = color;
    } else {
        const int64_t divisor = 4 * abs_dy;
        int64_t remainder = 3 * abs_dy;
        for (int64_t j = 0;; ++j) {
            *pixel = color;
            if (j == abs_dy) break;
            pixel += row_step;
            remainder += 4 * dx;
            if (remainder >= divisor) {
                remainder -= divisor;
                ++pixel;
            }
        }
    }
}

void raster_box(Canvas canvas, int x1, int y1, int x2, int y2, ColorIndex color) {
    int x_min = std::min(x1, x2);
    int x_max = std::max(x1, x2);
    int y_min = std::min(y1, y2);
    int y_max = std::max(y1, y2);
    if (x_max < 0 || x_min > canvas.width_px - 1 || y_max < 0 || y_min > canvas.height_px - 1)
        return;
    x_min = std::clamp(x_min, 0, canvas.width_px - 1);
    x_max = std::clamp(x_max, 0, canvas.width_px - 1);
    y_min = std::clamp(y_min, 0, canvas.height_px - 1);
    y_max = std::clamp(y_max, 0, canvas.height_px - 1);
    note_area(canvas, y_min, y_max, x_min, x_max);
    for (int y = y_min; y <= y_max; ++y) {
        ColorIndex* row = canvas.pixels + static_cast<ptrdiff_t>(y) * canvas.width_px;
        std::fill(row + x_min, row + x_max + 1, color);
    }
}

namespace {

// The outline of an ellipse that lies wholly on the canvas: the same midpoint steps as below,
// with no test per pixel. S(v) for v >= 0 is (187 v + 128) / 256 rounded down.
void ellipse_on_canvas(Canvas canvas, int cx, int cy, int r, ColorIndex color) {
    const ptrdiff_t width = canvas.width_px;
    ColorIndex* centre = canvas.pixels + static_cast<ptrdiff_t>(cy) * width + cx;
    ptrdiff_t x = r;
    ptrdiff_t y = 0;
    ptrdiff_t d = 1 - static_cast<ptrdiff_t>(r);
    for (;;) {
        const ptrdiff_t sy = ((187 * y + 128) >> 8) * width;
        const ptrdiff_t sx = ((187 * x + 128) >> 8) * width;
        centre[sy + x] = color;
        centre[sy - x] = color;
        centre[-sy + x] = color;
        centre[-sy - x] = color;
        centre[sx + y] = color;
        centre[sx - y] = color;
        centre[-sx + y] = color;
        centre[-sx - y] = color;
        if (y >= x) break;
        if (d >= 0) {
            d += 2 * (y - x) + 5;
            --x;
        } else {
            d += 2 * y + 3;
        }
        ++y;
    }
}

}  // namespace

void raster_ellipse(Canvas canvas, int cx, int cy, int r, ColorIndex color) {
    // Every point lies within r across and S(r) up or down of the centre.
    const int64_t reach_y = aspect_scale(r);
    const int64_t top_y = std::max<int64_t>(static_cast<int64_t>(cy) - reach_y, 0);
    const int64_t bottom_y =
        std::min<int64_t>(static_cast<int64_t>(cy) + reach_y, canvas.height_px - 1);
    const int64_t left_x = std::max<int64_t>(static_cast<int64_t>(cx) - r, 0);
    const int64_t right_x = std::min<int64_t>(static_cast<int64_t>(cx) + r, canvas.width_px - 1);
    if (top_y <= bottom_y && left_x <= right_x) note_area(canvas, top_y, bottom_y, left_x, right_x);
    if (static_cast<int64_t>(cx) - r >= 0 && static_cast<int64_t>(cx) + r < canvas.width_px &&
        cy - reach_y >= 0 && cy + reach_y < canvas.height_px) {
        ellipse_on_canvas(canvas, cx, cy, r, color);
        return;
    }
    const auto plot = [&](int64_t x, int64_t y) {
        if (on_canvas(canvas, x, y)) set_pixel(canvas, x, y, color);
    };
    // Midpoint circle on r; vertical displacements go through the aspect scaling.
    int64_t x = r;
    int64_t y = 0;
    int64_t d = 1 - static_cast<int64_t>(r);
    for (;;) {
        const int64_t sy = aspect_scale(static_cast<int>(y));
        const int64_t sx = aspect_scale(static_cast<int>(x));
        plot(cx + x, cy + sy);
        plot(cx - x, cy + sy);
        plot(cx + x, cy - sy);
        plot(cx - x, cy - sy);
        plot(cx + y, cy + sx);
        plot(cx - y, cy + sx);
        plot(cx + y, cy - sx);
        plot(cx - y, cy - sx);
        if (y >= x) break;
        if (d >= 0) {
            d += 2 * (y - x) + 5;
            --x;
        } else {
            d += 2 * y + 3;
        }
        ++y;
    }
}

FillResult raster_paint(Canvas canvas, int x, int y, ColorIndex color, std::span<FillRun> queue) {
    if (!on_canvas(canvas, x, y)) return FillResult::done;
    const auto row_of = [&](int row_y) {
        return canvas.pixels + static_cast<ptrdiff_t>(row_y) * canvas.width_px;
    };
    if (row_of(y)[x] == color) return FillResult::done;

    // The border colour is the paint colour, so painted pixels act as border from then on
    // and no pixel is ever taken twice.
    const auto paint_stretch = [&](int row_y, int from_x, int& left_x, int& right_x) {
        ColorIndex* row = row_of(row_y);
        left_x = from_x;
        right_x = from_x;
        while (left_x > 0 && row[left_x - 1] != color)
            --left_x;
        while (right_x < canvas.width_px - 1 && row[right_x + 1] != color)
            ++right_x;
        std::fill(row + left_x, row + right_x + 1, color);
        note_area(canvas, row_y, row_y, left_x, right_x);
    };
    const auto make_run = [](int row_y, int left_x, int right_x, int dy) {
        return FillRun{static_cast<int16_t>(row_y), static_cast<int16_t>(left_x),
                       static_cast<int16_t>(right_x - left_x + 1), static_cast<int8_t>(dy)};
    };

    // The pending runs, first in first out.
    RingView<FillRun> pending(queue);
    int left_x = 0;
    int right_x = 0;
    paint_stretch(y, x, left_x, right_x);
    if (!pending.push(make_run(y, left_x, right_x, -1)) ||
        !pending.push(make_run(y, left_x, right_x, +1)))
        return FillResult::out_of_queue;

    // (Tested for emptiness apart: taking an optional in the loop's condition made the fill
    // half as fast again.)
    while (!pending.empty()) {
        const FillRun run = *pending.pop();
        const int next_y = run.y + run.dy;
        if (next_y < 0 || next_y >= canvas.height_px) continue;
        const ColorIndex* next_row = row_of(next_y);
        const int run_left = run.left_x;
        const int run_right = run.left_x + run.length - 1;
        for (int scan_x = run_left; scan_x <= run_right; ++scan_x) {
            if (next_row[scan_x] == color) continue;
            paint_stretch(next_y, scan_x, left_x, right_x);
            if (!pending.push(make_run(next_y, left_x, right_x, run.dy)))
                return FillResult::out_of_queue;
            // The parent row is border just beyond the parent's ends; further out it may
            // hold pixels that only this stretch reaches.
            if (left_x < run_left - 1 || right_x > run_right + 1) {
                if (!pending.push(make_run(next_y, left_x, right_x, -run.dy)))
                    return FillResult::out_of_queue;
            }
            scan_x = right_x + 1;
        }
    }
    return FillResult::done;
}

void raster_glyph(Canvas canvas, int left_x, int top_y, uint8_t character, ColorIndex foreground) {
    const int first_y = std::max(top_y, 0);
    const int last_y = std::min(top_y + 13, canvas.height_px - 1);
    const int first_x = std::max(left_x, 0);
    const int last_x = std::min(left_x + 7, canvas.width_px - 1);
    if (first_y <= last_y && first_x <= last_x) note_area(canvas, first_y, last_y, first_x, last_x);
    for (int row = 0; row < 14; ++row) {
        const uint8_t bits = kGlyphRows[character][row];
        for (int column = 0; column < 8; ++column) {
            const int x = left_x + column;
            const int y = top_y + row;
            if (!on_canvas(canvas, x, y)) continue;
            set_pixel(canvas, x, y, ((bits >> (7 - column)) & 1) ? foreground : ColorIndex{0});
        }
    }
}
