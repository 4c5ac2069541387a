/*
 * Turns a headless run into numbered PNGs and a CSV with one row per picture. The constructor
 * opens the CSV and registers on_wait, which passes each wait reported to it to capture; capture
 * writes the current frame first and its row second. An error stops all later captures, so the
 * first failure is the one kept. finish undoes the registration and closes the CSV.
 */
#include "game/capture.h"

#include <png.h>

#include <cinttypes>
#include <cmath>

#include "game/descent.h"
#include "platform/headless_platform.h"
#include "runtime/screen.h"

const char* const kFramesCsvHeader =
    "frame,virtual_ms,act,wait,count,descent_frame,altitude,jumper_x,fall_period,frame_count,"
    "canopies_left,canopy_open,open_timer,canopy_cut,cloud_1_left_x,cloud_1_y,cloud_2_left_x,"
    "cloud_2_y,obstacle_a_x,obstacle_a_y,obstacle_a_active,obstacle_b_x,obstacle_b_y,"
    "obstacle_b_active";

FrameCapture::FrameCapture(std::string folder, HeadlessPlatform& platform)
    : folder_(std::move(folder)), platform_(platform) {
    const std::string path = folder_ + "/frames.csv";
    csv_ = std::fopen(path.c_str(), "w");
    if (csv_ == nullptr) {
        error_ = "cannot write " + path;
        return;
    }
    std::fprintf(csv_, "%s\n", kFramesCsvHeader);
    // Registered only once the CSV is open, so capture never runs with a null csv_.
    set_wait_observer(&FrameCapture::on_wait, this);
}

FrameCapture::~FrameCapture() {
    finish();
}

void FrameCapture::finish() {
    // A null csv_ means the open failed or finish already ran, so the destructor may call it
    // again.
    if (csv_ == nullptr) return;
    set_wait_observer(nullptr, nullptr);
    // Buffered rows may reach the disk only here, so a failed close counts as a write error unless
    // an earlier one is held.
    if (std::fclose(csv_) != 0 && error_.empty())
        error_ = "cannot write " + folder_ + "/frames.csv";
    csv_ = nullptr;
}

void FrameCapture::on_wait(void* self, WaitKind kind, double count) {
    static_cast<FrameCapture*>(self)->capture(kind, count);
}

void FrameCapture::capture(WaitKind kind, double count) {
    if (!error_.empty()) return;
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", frames_ + 1);
    // The name uses frames_ + 1 and the count rises only after success, so a failed picture is not
    // counted and gets no row.
    if (!write_png(folder_ + "/" + name)) {
        error_ = "cannot write " + folder_ + "/" + name;
        return;
    }
    ++frames_;

    // The act follows from the waits: the title's come before the descent has its state, the
    // descent pauses 5000 a frame, the crash ending sleeps, the landing pauses otherwise.
    const DescentState* descent = current_descent_state();
    const char* act = "end";
    const char* wait = "end";
    if (kind != WaitKind::end) {
        wait = kind == WaitKind::pause ? "pause" : "sleep";
        if (descent == nullptr) {
            act = "title";
        } else if (kind == WaitKind::sleep) {
            act = "crash";
        } else {
            act = count == 5000 ? "descent" : "landing";
        }
    }
    const bool descent_row = act == std::string_view("descent");
    if (descent_row) ++descent_frames_;

    const int64_t ns = platform_.now_ns();
    // Nanoseconds become milliseconds with three decimals, cut off and not rounded: 1234567 gives
    // 1.234.
    std::fprintf(csv_, "%d,%" PRId64 ".%03" PRId64 ",%s,%s,", frames_, ns / 1'000'000,
                 ns / 1000 % 1000, act, wait);
    if (kind != WaitKind::end) std::fprintf(csv_, "%.9g", count);
    // The descent pauses after its spawn rolls but before its scroll step, so the row holds the
    // positions just drawn; an obstacle spawned in this frame is already in the row but not yet in
    // the picture.
    if (descent_row) {
        const DescentState& s = *descent;
        std::fprintf(csv_, ",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n",
                     descent_frames_, s.altitude, s.jumper_x, s.fall_period, s.frame_count,
                     s.canopies_left, s.canopy_open, s.open_timer, s.canopy_cut, s.cloud_1.left_x,
                     s.cloud_1.y, s.cloud_2.left_x, s.cloud_2.y, s.obstacle_a.x, s.obstacle_a.y,
                     s.obstacle_a.active, s.obstacle_b.x, s.obstacle_b.y, s.obstacle_b.active);
    } else {
        std::fprintf(csv_, ",,,,,,,,,,,,,,,,,,,\n");
    }
}

namespace {
// libpng reports errors by longjmp, so this function keeps no state that needs unwinding.
bool encode_png(png_structp png, png_infop info, std::FILE* file, const Frame& frame) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, kScreenWidthPx, kScreenHeightPx, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // Each entry packs red, green and blue from the high byte down: 0xAA5500 gives 170, 85, 0.
        palette[i] = {static_cast<png_byte>(frame.rgb[i] >> 16),
                      static_cast<png_byte>(frame.rgb[i] >> 8),
                      static_cast<png_byte>(frame.rgb[i])};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeightPx; ++y)
        png_write_row(png, frame.pixels + y * kScreenWidthPx);
    png_write_end(png, nullptr);
    return true;
}
}  // namespace

bool FrameCapture::write_png(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && encode_png(png, info, file, current_frame());
    png_destroy_write_struct(&png, &info);
    // The close comes first so that it happens even when encoding failed.
    return std::fclose(file) == 0 && ok;
}
