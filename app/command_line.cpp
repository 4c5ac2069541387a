#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "message/printable.h"

namespace {

enum class Takes : uint8_t { nothing, file, folder };

// An option, the field of the command it sets and what its value names.
struct OptionSpec {
    std::string_view name;
    std::string_view alias;
    Takes takes;
    bool Command::*flag;
    std::string Command::*value;
};

enum class Special : uint8_t { none, help, version };

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

constexpr std::array<OptionSpec, 10> kOptions = {{
    {kHelp, "-h", Takes::nothing, nullptr, nullptr},
    {kVersion, "", Takes::nothing, nullptr, nullptr},
    {"--fullscreen", "", Takes::nothing, &Command::fullscreen, nullptr},
    {"--once", "", Takes::nothing, &Command::once, nullptr},
    {"--headless", "", Takes::nothing, nullptr, nullptr},
    {"--script", "", Takes::file, nullptr, &Command::script},
    {"--replay", "", Takes::file, nullptr, &Command::replay},
    {"--record", "", Takes::file, nullptr, &Command::record},
    {"--capture", "", Takes::folder, nullptr, &Command::capture},
    {"--gif", "", Takes::file, nullptr, &Command::gif},
}};

// The rules between options, checked in this order once every argument was read.
std::string check_combination(const Command& c, bool headless) {
    if (headless && c.script.empty()) return "--headless needs --script FILE";
    if (!headless && !c.script.empty()) return "--script needs --headless";
    if (!headless && !c.gif.empty()) return "--gif needs --headless";
    if (headless && !c.replay.empty())
        return "--replay plays in the window; a headless run takes --script";
    if (headless && c.fullscreen) return "--fullscreen has no window to fill in --headless";
    if (headless && c.once) return "--once has no end screen to skip in --headless";
    if (!c.replay.empty() && !c.record.empty())
        return "--record writes a jump of your own; a replay (--replay) is one already recorded";
    return {};
}

}  // namespace

ParsedCommand parse_command_line(const std::vector<std::string>& arguments, GifOption gif) {
    ParsedCommand parsed;
    Command& command = parsed.command;
    std::array<bool, kOptions.size()> given{};
    bool headless = false;
    Special special = Special::none;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const auto spec = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
            return arg == o.name || (!o.alias.empty() && arg == o.alias);
        });
        if (spec == kOptions.end()) {
            parsed.error = "unknown option " + quote(arg, kPrintablePathChars);
            return parsed;
        }
        const std::string name(spec->name);
        if (name == "--gif" && gif == GifOption::absent) {
            parsed.error = "--gif is not in this build (it has no giflib)";
            return parsed;
        }
        bool& seen = given[static_cast<size_t>(spec - kOptions.begin())];
        if (seen) {
            parsed.error = name + " is given twice";
            return parsed;
        }
        seen = true;
        if (spec->takes != Takes::nothing) {
            const char* what = spec->takes == Takes::folder ? "a folder" : "a file";
            if (i + 1 >= arguments.size()) {
                parsed.error = name + " needs " + std::string(what);
                return parsed;
            }
            const std::string& value = arguments[++i];
            if (value.empty()) {
                parsed.error = name + " needs " + std::string(what) + ", not an empty name";
                return parsed;
            }
            command.*(spec->value) = value;
        } else if (spec->flag != nullptr) {
            command.*(spec->flag) = true;
        } else if (spec->name == kHelp) {
            special = special == Special::none ? Special::help : special;
        } else if (spec->name == kVersion) {
            special = special == Special::none ? Special::version : special;
        } else {
            headless = true;
        }
    }
    // --help and --version stand for themselves, whatever else is asked for.
    if (special != Special::none) {
        command.kind = special == Special::help ? CommandKind::help : CommandKind::version;
        return parsed;
    }
    command.kind = headless ? CommandKind::headless : CommandKind::window;
    parsed.error = check_combination(command, headless);
    return parsed;
}

std::string help_text(GifOption gif) {
    const bool with_gif = gif == GifOption::offered;
    std::string text =
        "Usage: plummet [--fullscreen] [--once] [--record FILE] [--capture DIR]\n"
        "       plummet --replay FILE [--fullscreen] [--once] [--capture DIR]\n";
    text += with_gif ? "       plummet --headless --script FILE [--capture DIR] [--gif FILE] "
                       "[--record FILE]\n"
                     : "       plummet --headless --script FILE [--capture DIR] [--record FILE]\n";
    text +=
        "\n"
        "A parachute jump. Open your canopy in time, dodge what crosses the sky and land.\n"
        "When a jump ends, Space or Enter jumps again, R watches it again and Esc quits.\n"
        "Every jump is kept as a replay in the user's data folder (the last 100).\n"
        "\n"
        "Controls:\n"
        "  Space       open a canopy (you have two)\n"
        "  c           cut an open canopy away (lower case only: Shift+C, or c with\n"
        "              Caps Lock on, types C, which does nothing)\n"
        "  Left/Right  steer\n"
        "  Pause       hold the jump until the next key\n"
        "  Alt+Enter   full screen on or off\n"
        "\n"
        "Options:\n"
        "  --fullscreen     start in full screen\n"
        "  --once           end with the first run, as soon as it ends\n"
        "  --record FILE    write the first run's keys to FILE as a script\n"
        "  --replay FILE    watch the script's run in the window at its real pace\n"
        "  --headless       run without a window, on virtual time, as fast as possible\n"
        "  --script FILE    key-downs and the time of day for a headless run\n"
        "  --capture DIR    write every shown frame of the first run to DIR as PNG, and\n"
        "                   DIR/frames.csv\n";
    if (with_gif)
        text += "  --gif FILE       write the headless run to FILE as a looping animated GIF\n";
    text +=
        "  --help           show this help\n"
        "  --version        show the version\n";
    return text;
}
