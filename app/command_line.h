// The command line read into what the program is to do: a function of the arguments alone,
// which touches no file, so that every wrong usage is refused before anything else happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scaling/scale_mode.h"

// Exit status after wrong usage, a script that cannot be read or an output that cannot be
// written.
inline constexpr int kExitUsage = 2;
// Exit status of --verify when a recording plays differently from what it says.
inline constexpr int kExitDeparts = 1;

enum class CommandKind : uint8_t { help, version, list_replays, verify, window, headless };

struct Command {
    CommandKind kind = CommandKind::window;
    bool fullscreen = false;
    ScaleMode scale = ScaleMode::sharp;  // how the window scales the picture
    bool once = false;
    std::string script;   // a headless run's key-downs and time of day
    std::string replay;   // the window's first run watches it
    int replay_kept = 0;  // or the kept jump of this number, newest first (1: the newest)
    std::string record;   // the first run's recording
    std::string capture;  // the first run's frames
    std::string gif;      // the headless run as an animated GIF
    std::vector<std::string> verify;  // --verify: the recordings to hold against their replays
};

// Whether the build has the GIF export (giflib).
enum class GifOption : uint8_t { absent, offered };

struct ParsedCommand {
    Command command;
    std::string error;  // empty when the arguments make a command
};

// Reads the arguments that follow the program's name. An argument that is no option names a
// replay, as --replay FILE does (a file given by a file manager, or dropped on plummet.exe);
// --replay last and --replay N name a kept jump by its number in --replays' list.
ParsedCommand parse_command_line(const std::vector<std::string>& arguments, GifOption gif);

// The text of --help, which names the replays folder as given.
std::string help_text(GifOption gif, const std::string& replays_folder);
