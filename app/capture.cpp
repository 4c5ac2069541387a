#include "app/capture.h"

#include <png.h>

#include <cinttypes>
#include <cmath>

#include "runtime/screen.h"

const char* const kFramesCsvHeader =
    "frame,virtual_ms,act,wait,count,descent_frame,altitude,jumper_x,fall_period,frame_count,"
    "canopies_left,canopy_open,open_timer,canopy_cut,cloud_1_left_x,cloud_1_y,cloud_2_left_x,"
    "cloud_2_y,obstacle_a_x,obstacle_a_y,obstacle_a_active,obstacle_b_x,obstacle_b_y,"
    "obstacle_b_active";

FrameCapture::FrameCapture(std::string folder) : folder_(std::move(folder)) {
    const std::string path = folder_ + "/frames.csv";
    csv_ = std::fopen(path.c_str(), "w");
    if (csv_ == nullptr) {
        error_ = "cannot write " + path;
        return;
    }
    std::fprintf(csv_, "%s\n", kFramesCsvHeader);
}

FrameCapture::~FrameCapture() {
    finish();
}

void FrameCapture::finish() {
    if (csv_ == nullptr) return;
    if (std::fclose(csv_) != 0 && error_.empty())
        error_ = "cannot write " + folder_ + "/frames.csv";
    csv_ = nullptr;
}

void FrameCapture::act_started(Act act) {
    act_ = act;
}

void FrameCapture::descent_frame_starting(const DescentState& state) {
    descent_ = &state;
    ++descent_frames_;
}

namespace {
const char* act_name(Act act) {
    switch (act) {
        case Act::title:
            return "title";
        case Act::descent:
            return "descent";
        case Act::crash:
            return "crash";
        case Act::landing:
            return "landing";
    }
    return "";
}
}  // namespace

void FrameCapture::wait_started(const WaitStart& wait) {
    if (csv_ == nullptr || !error_.empty()) return;
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", frames_ + 1);
    if (!write_png(folder_ + "/" + name)) {
        error_ = "cannot write " + folder_ + "/" + name;
        return;
    }
    ++frames_;

    const bool end = wait.kind == WaitKind::end;
    const char* act = end ? "end" : act_name(act_);
    const char* kind = end ? "end" : wait.kind == WaitKind::pause ? "pause" : "sleep";
    const int64_t ns = wait.time_ns;
    std::fprintf(csv_, "%d,%" PRId64 ".%03" PRId64 ",%s,%s,", frames_, ns / 1'000'000,
                 ns / 1000 % 1000, act, kind);
    if (!end) std::fprintf(csv_, "%.9g", wait.count);
    // A descent frame has one wait, its pause, where its state stands as the row shows it.
    if (!end && act_ == Act::descent && descent_ != nullptr) {
        const DescentState& s = *descent_;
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
    return std::fclose(file) == 0 && ok;
}
