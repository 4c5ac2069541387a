/*
 * Spells the names of a capture's files and recognises them again, which is how a folder can be
 * found to hold another run's frames.
 */
#include "app/capture_names.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "message/report.h"

namespace fs = std::filesystem;

std::string held_frames_message(const std::string& folder, const std::string& held) {
    return "capture folder " + quoted_path(folder) + " holds the frames of another run (" +
           quoted_path(held) + "): name a new or an empty folder";
}

std::string capture_frame_name(int frame) {
    char name[24];
    std::snprintf(name, sizeof name, "%06d.png", frame);
    return name;
}

bool is_capture_file_name(const std::string& name) {
    if (name == kFramesCsvName) return true;
    constexpr std::string_view kExtension = ".png";
    // Six digits are a minimum, since "%06d" pads but never cuts: frame 1000000 becomes
    // "1000000.png" and must be recognised too.
    if (name.size() < 6 + kExtension.size() || !name.ends_with(kExtension)) return false;
    for (size_t i = 0; i + kExtension.size() < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::string capture_file_in(const std::string& folder) {
    std::error_code error;
    const fs::path table = fs::path(folder) / kFramesCsvName;
    if (fs::exists(table, error)) return table.string();
    // A missing or unreadable folder sets the error code and the loop ends, so the answer is "",
    // as for a folder without capture files.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (is_capture_file_name(name)) return (fs::path(folder) / name).string();
    }
    return {};
}
