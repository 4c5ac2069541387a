// The script of a run, read and written: the time of day at virtual time 0 and key-downs at
// virtual times, one directive a line. Reading checks every line so that a bad script runs
// nothing; writing gives the lines of a recording, which read back as the same run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/timeline.h"
#include "script/recording_check.h"

struct ScriptError {
    int line = 0;  // 1-based; 0 for the script as a whole
    std::string message;
};

struct ParsedScript {
    RunScript script;
    RecordingCheck check;  // what a recording says of its run (nothing for a hand-written script)
    std::optional<ScriptError> error;
};

// Scripts may not ask for more key-downs than this (a repeat with a tiny step would otherwise
// take all memory) nor name times beyond kScriptMaxTimeMs.
inline constexpr size_t kScriptMaxKeys = 1'000'000;
inline constexpr int64_t kScriptMaxTimeMs = 1'000'000'000'000;
// Times are milliseconds with at most this many decimals: whole nanoseconds.
inline constexpr int kScriptTimeDecimals = 6;
// A script is at most this large: above the largest recording a run can make (a million
// key-downs with the longest names, about 43 MB), so that every recording reads back.
inline constexpr size_t kScriptMaxMiB = 64;
inline constexpr size_t kScriptMaxBytes = kScriptMaxMiB << 20;
// No line of a script is longer, comment included; the longest directive is below 100 bytes.
inline constexpr size_t kScriptMaxLineBytes = 4096;

// Reads a script from its bytes as they come, in memory bounded by its key-downs, whatever the
// bytes are: a UTF-8 byte order mark at the start is passed over; UTF-16 and UTF-32, NUL bytes,
// lines ended by CR alone, a line longer than kScriptMaxLineBytes and more than kScriptMaxBytes
// are errors of their own. Words quoted in messages are made printable.
class ScriptParser {
  public:
    // Takes the next bytes; false once the script is known to be bad (the rest is not needed).
    bool take(std::string_view bytes);
    // The script of every byte taken, or its first error.
    ParsedScript finish();

  private:
    bool take_head();
    bool take_lines(std::string_view bytes);
    bool take_line(std::string_view line);
    bool directive(std::string_view line);
    bool fail(int line, std::string message);

    ParsedScript result_;
    bool start_given_ = false;
    bool head_taken_ = false;
    int line_number_ = 0;
    size_t bytes_taken_ = 0;
    std::string head_;     // the first bytes, held until they show the encoding
    std::string pending_;  // the start of a line whose end has not come yet
};

ParsedScript parse_script(std::string_view text);
// The error of a script larger than kScriptMaxBytes.
ScriptError script_too_large();

// The key a script's key name stands for ("space", "a", "alt+x", "f1"; "F1" is not one).
std::optional<KeyInput> key_from_name(std::string_view name);

// A name for the key-down, modifiers included, that key_from_name reads back as the same key
// for the game: the very input for every input key_from_name gives, otherwise one whose entry in
// the key queue reads as the same text (or that queues nothing, like it), with the same physical
// key where a name has it. Nothing only when no name has that effect.
std::optional<std::string> key_name(const KeyInput& input);

// A time in the script's form: milliseconds with the decimals the nanoseconds need ("300",
// "4338.512731").
std::string script_time(int64_t time_ns);
// The directives of a recording, each a whole line with its newline.
std::string script_start_line(const TimeOfDay& start_time);
std::string script_key_line(int64_t time_ns, std::string_view key_name);
