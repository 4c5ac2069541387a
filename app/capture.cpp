#include "app/capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "app/capture_names.h"
#include "app/files/files.h"
#include "app/folders.h"
#include "app/png_writer.h"
#include "message/report.h"
#include "runtime/frame.h"

const char* const kFramesCsvHeader =
    "frame,virtual_ms,act,wait,count,descent_frame,altitude,jumper_x,fall_period,frame_count,"
    "canopies_left,canopy_open,open_timer,canopy_cut,cloud_1_left_x,cloud_1_y,cloud_2_left_x,"
    "cloud_2_y,obstacle_a_x,obstacle_a_y,obstacle_a_active,obstacle_b_x,obstacle_b_y,"
    "obstacle_b_active";

FrameCapture::FrameCapture(std::string folder) : folder_(std::move(folder)) {}

FrameCapture::~FrameCapture() {
    finish();
}

void FrameCapture::fail(const std::string& path, int error) {
    if (!error_.empty()) return;
    error_ = FileError{"cannot write capture", path, error}.text();
    if (error == EEXIST) {
        error_ = held_frames_message(folder_, path);
    }
}

bool FrameCapture::start() {
    started_ = true;
    // The folders missing now are the capture's own, to be removed should it fail.
    auto exists = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    };
    for (std::string part = folder_; !exists(part);) {
        folders_made_.insert(folders_made_.begin(), part);
        const std::string parent = parent_of(part);
        if (parent == part) break;
        part = parent;
    }
    // What a signal that ends the run removes: the frames, frames.csv, then these folders.
    for (const std::string& folder : folders_made_)
        signal_slots_.push_back(files::remove_on_signal(folder, files::OnSignal::remove_folder));
    frames_slot_ = files::remove_frames_on_signal(folder_);
    signal_slots_.push_back(frames_slot_);
    if (!make_folders(folder_, FolderAccess::shared)) {
        error_ = FileError{"cannot make capture folder", folder_, errno}.text();
        return false;
    }
    const std::string path = folder_ + "/" + kFramesCsvName;
    {
        // Registered only once made (the name may be another run's until then), as one step.
        const files::SignalsHeld held;
        csv_ = create_new_file(path, FolderAccess::shared);
        if (csv_ != nullptr)
            signal_slots_.push_back(files::remove_on_signal(path, files::OnSignal::remove_file));
    }
    if (csv_ == nullptr) {
        fail(path, errno);
        return false;
    }
    csv_made_ = true;
    if (std::fprintf(csv_, "%s\n", kFramesCsvHeader) < 0) {
        fail(path, errno);
        return false;
    }
    return true;
}

void FrameCapture::finish() {
    if (csv_ != nullptr) {
        if (std::fclose(csv_) != 0) fail(folder_ + "/" + kFramesCsvName, errno);
        csv_ = nullptr;
    }
    if (!error_.empty()) remove_written();
    // The capture is whole, or gone.
    for (int slot : signal_slots_)
        files::forget_on_signal(slot);
    signal_slots_.clear();
    frames_slot_ = -1;
}

void FrameCapture::discard() {
    if (csv_ != nullptr) std::fclose(csv_);
    csv_ = nullptr;
    remove_written();
    finish();
}

void FrameCapture::remove_written() {
    for (int frame = 1; frame <= frames_; ++frame)
        std::remove((folder_ + "/" + capture_frame_name(frame)).c_str());
    frames_ = 0;
    if (csv_made_) std::remove((folder_ + "/" + kFramesCsvName).c_str());
    csv_made_ = false;
    // Only a folder left empty goes: the removal of one that holds anything fails.
    for (auto folder = folders_made_.rbegin(); folder != folders_made_.rend(); ++folder)
        files::remove_folder(*folder);
    folders_made_.clear();
}

void FrameCapture::act_started(Act act) {
    act_ = act;
}

void FrameCapture::descent_frame_starting(const DescentState& state) {
    // A pointer and not a copy: the state must stay alive while the descent's waits are reported.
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
    // A run that ends before its first frame (no display) showed nothing to capture.
    if (!started_ && (wait.kind == WaitKind::end || !start())) return;
    if (csv_ == nullptr || !error_.empty()) return;
    const std::string path = folder_ + "/" + capture_frame_name(frames_ + 1);
    try {
        if (!write_png(path, wait.frame)) return;
    } catch (const std::bad_alloc&) {
        fail(path, ENOMEM);  // the capture's failure, not the game's
        return;
    }
    ++frames_;
    files::set_frames_on_signal(frames_slot_, frames_);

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
    if (std::ferror(csv_) != 0) fail(folder_ + "/" + kFramesCsvName, errno != 0 ? errno : EIO);
}

bool FrameCapture::write_png(const std::string& path, const Frame& frame) {
    const std::vector<uint8_t> png = encode_indexed_png(frame);
    if (png.empty()) {
        fail(path, ENOMEM);  // zlib fails only for want of memory
        return false;
    }
    std::FILE* file = nullptr;
    {
        // Made and registered as one step: a signal removes it too from then on.
        const files::SignalsHeld held;
        file = create_new_file(path, FolderAccess::shared);
        if (file != nullptr) files::set_frames_on_signal(frames_slot_, frames_ + 1);
    }
    if (file == nullptr) {
        fail(path, errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    if (error == 0) error = errno != 0 ? errno : EIO;
    std::remove(path.c_str());  // no half frame is left
    files::set_frames_on_signal(frames_slot_, frames_);
    fail(path, error);
    return false;
}
