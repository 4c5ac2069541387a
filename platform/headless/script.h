// The script of a headless run: the time of day at virtual time 0 and key-downs at virtual
// times, one directive a line. Parsing checks every line so that a bad script runs nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/headless_platform.h"

struct ScriptError {
    int line = 0;  // 1-based; 0 for the script as a whole
    std::string message;
};

struct ParsedScript {
    HeadlessSetup setup;
    std::optional<ScriptError> error;
};

// Scripts may not ask for more key-downs than this (a repeat with a tiny step would otherwise
// take all memory) nor name times beyond kScriptMaxTimeMs.
inline constexpr size_t kScriptMaxKeys = 1'000'000;
inline constexpr int64_t kScriptMaxTimeMs = 1'000'000'000'000;

ParsedScript parse_script(std::string_view text);

// The key a script's key name stands for ("space", "a", "F1" is not one: "f1", "alt+x", ...).
std::optional<KeyInput> key_from_name(std::string_view name);
