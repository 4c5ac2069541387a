// What a recording says of the run it recorded, so that a replay can be checked against it: the
// program and the format that made it (its first line), a short code of every frame the run
// showed, and its last line: how the run ended, its frames, its end time and a digest of every
// frame. The lines begin with "#!", so that other readers (plummet 1.0.0 among them) take them
// for comments and play the recording as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/frame.h"

// 1: the recordings of plummet 1.0.0, without these lines; 2: with them.
inline constexpr int kRecordingFormat = 2;
// The latest end time a last line may give: that of any time in a script.
inline constexpr int64_t kRecordedEndMaxMs = 1'000'000'000'000;
// Each frame's code is two characters of base64url (the top 12 bits of its digest).
inline constexpr int kFrameCodeChars = 2;
inline constexpr int kFrameCodesPerLine = 128;

// The digest of a frame as shown: its pixels and the colours of its palette in force.
uint64_t frame_digest(const Frame& frame);

// The frames of a run as they are shown, one after another, each with the virtual time it is
// shown from: their number, their codes, the digest of them all in their order and the time of
// the last.
class FrameDigests {
  public:
    void add(const Frame& frame, int64_t time_ns);
    int frames() const { return frames_; }
    uint64_t digest() const { return digest_; }
    const std::string& codes() const { return codes_; }
    int64_t last_time_ns() const { return last_time_ns_; }

  private:
    int frames_ = 0;
    uint64_t digest_ = 0;
    std::string codes_;
    int64_t last_time_ns_ = 0;
};

// The last line: how the run ended (landed, crashed, quit, error), its frames, the time of the
// last one (the program's end) and the digest of all of them.
struct RecordedEnd {
    std::string outcome;
    int frames = 0;
    int64_t end_ns = 0;
    uint64_t digest = 0;
    bool operator==(const RecordedEnd&) const = default;
};

struct RecordingCheck {
    std::string made_by;      // "plummet 1.0.0"; empty when the first line does not say
    int format = 1;           // the format the recording names, 1 when it names none
    std::string frame_codes;  // kFrameCodeChars a frame, from the first
    std::optional<RecordedEnd> end;
};

// The lines, each whole with its newline.
std::string recorded_by_line(std::string_view made_by);
std::string frame_codes_line(int first_frame, std::string_view codes);
std::string recorded_end_line(const RecordedEnd& end);

// Whether the line is one of these (it starts with "#!").
bool is_check_line(std::string_view line);
// Takes a check line into the check: "" when it reads, else what is wrong with it. first_line
// says whether it is the script's first line, where the program's line belongs.
std::string take_check_line(std::string_view line, bool first_line, RecordingCheck& check);
