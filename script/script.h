// The script of a run, read and written: the time of day at virtual time 0 and key-downs at
// virtual times, one directive a line. Reading checks every line so that a bad script runs
// nothing; writing gives the lines of a recording, which read back as the same run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/timeline.h"

struct ScriptError {
    int line = 0;  // 1-based; 0 for the script as a whole
    std::string message;
};

struct ParsedScript {
    RunScript script;
    std::optional<ScriptError> error;
};

// Scripts may not ask for more key-downs than this (a repeat with a tiny step would otherwise
// take all memory) nor name times beyond kScriptMaxTimeMs.
inline constexpr size_t kScriptMaxKeys = 1'000'000;
inline constexpr int64_t kScriptMaxTimeMs = 1'000'000'000'000;
// Times are milliseconds with at most this many decimals: whole nanoseconds.
inline constexpr int kScriptTimeDecimals = 6;

ParsedScript parse_script(std::string_view text);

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
