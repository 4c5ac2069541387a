#include "app/capture.h"

#include <cinttypes>
#include <cmath>
#include <vector>

#include "app/png_writer.h"
#include "runtime/frame.h"

const char* const kFramesCsvHeader =
    "frame,virtual_ms,act,wait,count,descent_frame,altitude,jumper_x,fall_period,frame_count,"
    "canopies_left,canopy_open,open_timer,canopy_cut,cloud_1_left_x,cloud_1_y,cloud_2_left_x,"
    "cloud_2_y,obstacle_a_x,obstacle_a_y,obstacle_a_active,obstacle_b_x,obstacle_b_y,"
    "obstacle_b_active";

FrameCapture::FrameCapture(std::string folder) : folder_(std::move(folder)) {
    const std::string path = folder_ + "/frames.csv";
    csv_ = std::fopen(path.c_str(), "wb");  // "\n" ends a row on Windows too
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
    if (!write_png(folder_ + "/" + name, wait.frame)) {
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

bool FrameCapture::write_png(const std::string& path, const Frame& frame) {
    const std::vector<uint8_t> png = encode_indexed_png(frame);
    if (png.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}
