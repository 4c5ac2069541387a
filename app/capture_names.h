// The names a capture writes in its folder: a frame's NNNNNN.png and frames.csv; whether a
// folder holds another run's, and the message that says so.
#pragma once

#include <string>

// The name of a capture's frame (1-based): "000017.png".
std::string capture_frame_name(int frame);
inline constexpr const char* kFramesCsvName = "frames.csv";

// Whether the name is one that a capture writes.
bool is_capture_file_name(const std::string& name);

// Whether the folder holds files of a capture (frames.csv, or a frame's NNNNNN.png); the first
// such name found, else "".
std::string capture_file_in(const std::string& folder);

// The message for a capture folder that holds another run's file.
std::string held_frames_message(const std::string& folder, const std::string& held);
