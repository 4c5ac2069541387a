// Whether a recording shows what it says: its run replayed headless, each frame (its picture and
// its time) held against the codes the recording carries, and the whole against its last line.
// --verify and the page's check of a shared jump say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/script.h"

enum class Verdict : uint8_t { as_recorded, departs, no_check };

struct Verification {
    Verdict verdict = Verdict::no_check;
    int departs_at_frame = 0;  // the first frame that differs; 0 when it cannot be told which
    std::string text;          // what --verify says after the file's name
    // The replay's length, when the recording was replayed to check it (it carries a check).
    std::optional<int64_t> replay_length_ns;
};

// Replays the script of the recording and holds it against the recording's check.
Verification verify_recording(const ParsedScript& recording);

// What a recording says of its run: "landed after 27.9 s".
std::string outcome_text(std::string_view outcome, int64_t end_ns);
