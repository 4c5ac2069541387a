// The jumps kept in the replays folder (app/replays.h), read back by their names: when each
// started and how it came out, newest first, as `plummet --replays` lists them, the end screen's
// tally counts them and a replay's window title names one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/end_texts.h"
#include "app/jump_outcome.h"

// What a recording's name YYYY-MM-DD_HH-MM-SS[-N]_OUTCOME.txt says: the local date and time
// of the run's start, the N of a second run started in the same second (1 for the first), and
// the outcome.
struct KeptJumpName {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int sequence = 1;
    JumpOutcome outcome = JumpOutcome::unfinished;
};

// The name's parts; nothing for a name that is not a recording's.
std::optional<KeptJumpName> parse_kept_jump_name(std::string_view file_name);

// Whether a started after b (the same second: by N).
bool started_after(const KeptJumpName& a, const KeptJumpName& b);

// "2026-12-25 14:03"; with seconds, "2026-12-25 14:03:10".
enum class WithSeconds : uint8_t { no, yes };
std::string kept_start_text(const KeptJumpName& name, WithSeconds seconds);

struct KeptJump {
    std::string file_name;
    KeptJumpName name;
    int64_t written_ns = 0;  // when the file was last written: when the jump was kept
};

// The recordings of the folder, newest first by when they were kept (the files' times, which a
// clock set back or a time zone does not reorder; the same time by their names): its plain
// files named like recordings, never a link. None when there is no folder to read; error, when
// given, says why a folder that is there could not be read ("" when it could, or is missing).
std::vector<KeptJump> list_kept_jumps(const std::string& folder, std::string* error = nullptr);

// The tally of the kept jumps that ended (landed or crashed), given newest first as listed.
Tally kept_jumps_tally(const std::vector<KeptJump>& newest_first);

// One line of `plummet --replays`: a kept jump and, for one that ended, its length (the time
// its replay lasts), nothing when unknown.
struct ListedJump {
    KeptJump jump;
    std::optional<int64_t> length_ns;
};

// The listing: a heading naming the folder (as given: the caller makes it printable), then a
// numbered line each, newest first: N, start, outcome, length, file name.
std::string kept_jumps_listing(const std::string& folder_text,
                               const std::vector<ListedJump>& newest_first);
