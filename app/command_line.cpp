/*
 * Turns the program's arguments into a Command, or into a message that says why they do not make
 * one. After a separate check for a leading --verify, a table of options drives one pass from left
 * to right: a row says whether a value follows and which field it sets, and rows without a field
 * are handled by name. What was seen is kept in locals until the pass ends, then settles the
 * command's kind and feeds the rules between options. The first error in the pass ends it. The
 * help is text apart from the table, so a changed option has to be changed in both.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "message/printable.h"

namespace {

// What the argument after the option has to be; anything but nothing makes the parser consume that
// argument too. File and folder differ only in the wording of the error.
enum class Takes : uint8_t { nothing, file, folder, scale };

// An option, the field of the command it sets and what its value names.
struct OptionSpec {
    std::string_view name;
    std::string_view alias;
    Takes takes;
    // Null unless the option does no more than set a bool of the command.
    bool Command::*flag;
    // Must be set in every row that takes a file or a folder, because the parser writes through it
    // without a null check.
    std::string Command::*value;
};

// Held until all arguments are read rather than acted on at once, so a mistake elsewhere on the
// line is still reported.
enum class Special : uint8_t { none, help, version };

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kReplays = "--replays";
constexpr std::string_view kReplay = "--replay";
constexpr std::string_view kVerify = "--verify";
// The kept jumps that --replay names by their place in the list: the newest, and so many more;
// more than create_replay_file ever keeps, fewer than an int's digits.
constexpr std::string_view kLast = "last";
constexpr size_t kMostKeptDigits = 6;

// The values of --scale and the scaling each names.
struct ScaleName {
    std::string_view name;
    ScaleMode mode;
};
// The parser's two error messages for --scale and the help spell these names out themselves, so a
// new one has to be added there as well.
constexpr std::array<ScaleName, 2> kScaleNames = {{
    {"sharp", ScaleMode::sharp},
    {"nearest", ScaleMode::nearest},
}};

// A row's position is also its index in the parser's "given" array. A row that takes nothing and
// has no flag needs its own branch by name in the parser: the last branch there takes whatever is
// left to be --headless.
constexpr std::array<OptionSpec, 12> kOptions = {{
    {kHelp, "-h", Takes::nothing, nullptr, nullptr},
    {kVersion, "", Takes::nothing, nullptr, nullptr},
    {kReplays, "", Takes::nothing, nullptr, nullptr},
    {"--fullscreen", "", Takes::nothing, &Command::fullscreen, nullptr},
    {"--scale", "", Takes::scale, nullptr, nullptr},
    {"--once", "", Takes::nothing, &Command::once, nullptr},
    {"--headless", "", Takes::nothing, nullptr, nullptr},
    {"--script", "", Takes::file, nullptr, &Command::script},
    {kReplay, "", Takes::file, nullptr, &Command::replay},
    {"--record", "", Takes::file, nullptr, &Command::record},
    {"--capture", "", Takes::folder, nullptr, &Command::capture},
    {"--gif", "", Takes::file, nullptr, &Command::gif},
}};

// "last" is 1, "N" is N (from 1, without a leading zero); 0 for a path.
int kept_number(std::string_view value) {
    if (value == kLast) return 1;
    // The length is checked before any arithmetic, so the largest number is 999999 and the sum
    // below cannot overflow. "1000000", "007" and "0" all give 0 and are therefore read as paths.
    if (value.empty() || value.size() > kMostKeptDigits || value[0] == '0') return 0;
    int number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        // For "42" the number goes 0, 4, 42.
        number = number * 10 + (c - '0');
    }
    return number;
}

// The rules between options, checked in this order once every argument was read.
std::string check_combination(const Command& c, bool headless, bool scale_given) {
    // The first rule broken gives the message. Once this one and the next have passed, a script is
    // present exactly when the run is headless, which the later rules can rely on.
    if (headless && c.script.empty()) return "--headless needs --script FILE";
    if (!headless && !c.script.empty()) return "--script needs --headless";
    if (!headless && !c.gif.empty()) return "--gif needs --headless";
    if (headless && !c.replay.empty())
        return "--replay plays in the window; a headless run takes --script";
    // A replay is held either as a path or as a number, never both, so each needs its own test.
    if (headless && c.replay_kept > 0)
        return "--replay plays in the window; a headless run takes --script";
    if (headless && c.fullscreen) return "--fullscreen has no window to fill in --headless";
    // Tested by whether the option was given, because the mode alone cannot tell an explicit
    // "--scale sharp" from the default.
    if (headless && scale_given) return "--scale has no window to scale to in --headless";
    if (headless && c.once) return "--once has no end screen to skip in --headless";
    // Only a run in the window gets this far with a replay, as the rules above refuse one in a
    // headless run.
    if ((!c.replay.empty() || c.replay_kept > 0) && !c.record.empty())
        return "--record writes a jump of your own; a replay (--replay) is one already recorded";
    return {};
}

}  // namespace

// On an error the command is only partly filled in, so the error has to be looked at before the
// command is used.
ParsedCommand parse_command_line(const std::vector<std::string>& arguments, GifOption gif) {
    ParsedCommand parsed;
    Command& command = parsed.command;
    // One entry for each row of kOptions, at the same index; it catches repeated options.
    std::array<bool, kOptions.size()> given{};
    bool headless = false;
    bool list_replays = false;
    bool other_than_list = false;  // any argument but --replays, --help and --version
    Special special = Special::none;
    const size_t scale_index =
        static_cast<size_t>(std::find_if(kOptions.begin(), kOptions.end(),
                                         [](const OptionSpec& o) { return o.name == "--scale"; }) -
                            kOptions.begin());
    // A file by itself and --replay share this entry, which is what limits the command to one
    // replay however the two are mixed.
    const size_t replay_index =
        static_cast<size_t>(std::find_if(kOptions.begin(), kOptions.end(),
                                         [](const OptionSpec& o) { return o.name == kReplay; }) -
                            kOptions.begin());
    // --verify FILE...: every argument after it is a recording, whatever its name.
    if (!arguments.empty() && arguments[0] == kVerify) {
        command.kind = CommandKind::verify;
        // The names are not looked at as options, so a recording called "--once" can be verified.
        // An empty list cannot also hold an empty name, so at most one of the two errors is set.
        command.verify.assign(arguments.begin() + 1, arguments.end());
        if (command.verify.empty()) parsed.error = "--verify needs a file";
        if (std::find(command.verify.begin(), command.verify.end(), "") != command.verify.end())
            parsed.error = "--verify needs a file, not an empty name";
        return parsed;
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Reached only when --verify stands in an option's place after the first argument; as the
        // value of another option it has already been skipped.
        if (arg == kVerify) {
            parsed.error = "--verify comes first and takes only files";
            return parsed;
        }
        // A file by itself: the replay to watch.
        if (!arg.empty() && arg[0] != '-') {
            if (given[replay_index]) {
                // After "--replay 3" only the number was stored and the path is empty, so the
                // message names the option instead.
                parsed.error = "one replay at a time: " + quote(arg, kPrintablePathChars) +
                               " after " +
                               quote(command.replay.empty() ? "--replay" : command.replay,
                                     kPrintablePathChars);
                return parsed;
            }
            given[replay_index] = true;
            command.replay = arg;
            other_than_list = true;
            continue;
        }
        const auto spec = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
            return arg == o.name || (!o.alias.empty() && arg == o.alias);
        });
        // An empty argument and a lone "-" end up here too, since neither is taken for a file.
        if (spec == kOptions.end()) {
            parsed.error = "unknown option " + quote(arg, kPrintablePathChars);
            return parsed;
        }
        const std::string name(spec->name);
        if (name == "--gif" && gif == GifOption::absent) {
            parsed.error = "--gif is not in this build (it has no giflib)";
            return parsed;
        }
        // The alias leads to the same row, so "-h --help" counts as the option given twice.
        bool& seen = given[static_cast<size_t>(spec - kOptions.begin())];
        if (seen) {
            parsed.error = spec->name == kReplay && !command.replay.empty()
                               ? "one replay at a time: --replay after " +
                                     quote(command.replay, kPrintablePathChars)
                               : name + " is given twice";
            return parsed;
        }
        seen = true;
        if (spec->name != kReplays && spec->name != kHelp && spec->name != kVersion)
            other_than_list = true;
        if (spec->takes == Takes::scale) {
            // The bound is tested before the next argument is read. A missing value and an unknown
            // one both give end(), and the message below tells them apart by the same bound.
            const auto named =
                i + 1 < arguments.size()
                    ? std::find_if(kScaleNames.begin(), kScaleNames.end(),
                                   [&](const ScaleName& n) { return n.name == arguments[i + 1]; })
                    : kScaleNames.end();
            if (named == kScaleNames.end()) {
                parsed.error = i + 1 < arguments.size()
                                   ? name + " takes sharp or nearest, not " +
                                         quote(arguments[i + 1], kPrintablePathChars)
                                   : name + " needs sharp or nearest";
                return parsed;
            }
            command.scale = named->mode;
            ++i;
        } else if (spec->takes != Takes::nothing) {
            const char* what = spec->takes == Takes::folder ? "a folder" : "a file";
            if (i + 1 >= arguments.size()) {
                parsed.error = name + " needs " + std::string(what);
                return parsed;
            }
            // Moving the index on keeps the value from being read as an argument itself. It is
            // taken as it stands, even with a leading dash: "--record --once" records to a file
            // named "--once".
            const std::string& value = arguments[++i];
            if (value.empty()) {
                parsed.error = name + " needs " + std::string(what) + ", not an empty name";
                return parsed;
            }
            // A value that reads as a number or "last" is a place in the list, so a file named "3"
            // has to be given as "./3".
            if (spec->name == kReplay && kept_number(value) > 0) {
                command.replay_kept = kept_number(value);
            } else {
                command.*(spec->value) = value;
            }
        } else if (spec->flag != nullptr) {
            command.*(spec->flag) = true;
        } else if (spec->name == kHelp) {
            // The first of the two wins: "--version --help" shows the version.
            special = special == Special::none ? Special::help : special;
        } else if (spec->name == kVersion) {
            special = special == Special::none ? Special::version : special;
        } else if (spec->name == kReplays) {
            list_replays = true;
        } else {
            headless = true;
        }
    }
    // --help and --version stand for themselves, whatever else is asked for.
    if (special != Special::none) {
        // Returning here skips the rules between options, so "--help --headless" is accepted
        // without a script. Errors found during the pass, such as an unknown option, have already
        // returned.
        command.kind = special == Special::help ? CommandKind::help : CommandKind::version;
        return parsed;
    }
    if (list_replays) {
        command.kind = CommandKind::list_replays;
        if (other_than_list)
            parsed.error = "--replays lists the kept jumps and takes no other option";
        return parsed;
    }
    command.kind = headless ? CommandKind::headless : CommandKind::window;
    // Whether --scale was given is not kept in the command, so it is passed on separately.
    const bool scale_given = given[static_cast<size_t>(scale_index)];
    parsed.error = check_combination(command, headless, scale_given);
    return parsed;
}

// The folder's text goes in as received, so the caller makes it printable and words the case where
// there is none. The GIF choice affects two places, the usage line and the option's own entry,
// which must agree.
std::string help_text(GifOption gif, const std::string& replays_folder) {
    const bool with_gif = gif == GifOption::offered;
    std::string text =
        "Usage: plummet [--fullscreen] [--scale sharp|nearest] [--once] [--record FILE]\n"
        "               [--capture DIR]\n"
        "       plummet [--replay] FILE|last|N [--fullscreen] [--scale sharp|nearest]\n"
        "               [--once] [--capture DIR]\n"
        "       plummet --replays\n"
        "       plummet --verify FILE...\n";
    text += with_gif ? "       plummet --headless --script FILE [--capture DIR] [--gif FILE] "
                       "[--record FILE]\n"
                     : "       plummet --headless --script FILE [--capture DIR] [--record FILE]\n";
    text +=
        "\n"
        "A parachute jump. Open your canopy in time, dodge what crosses the sky and land.\n"
        "When a jump ends, Space or Enter jumps again, R watches it again and Esc quits.\n"
        "Every jump is kept as a replay (the last 100) in\n"
        "  " +
        replays_folder +
        "\n"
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
        "  --scale sharp    each window pixel the mean of the game's pixels under it (the\n"
        "                   default): every pixel keeps its share of the picture\n"
        "  --scale nearest  each window pixel the game pixel under its centre: hard\n"
        "                   edges, some rows and columns shown wider than others\n"
        "  --once           end with the first run, as soon as it ends\n"
        "  --record FILE    write the first run's keys to FILE as a script\n"
        "  --replay FILE    watch the script's run in the window at its real pace (Esc\n"
        "                   stops it); a FILE alone, or dropped on the window, does too\n"
        "  --replay last    watch the newest kept jump; --replay N, the Nth newest\n"
        "  --replays        list the kept jumps, newest first, with their numbers\n"
        "  --verify FILE... replay each recording headless and say whether it shows what\n"
        "                   it says it does (status 1 when one departs)\n"
        "  --headless       run without a window, on virtual time, as fast as possible\n"
        "  --script FILE    key-downs and the time of day for a headless run\n"
        "  --capture DIR    write every shown frame of the first run to DIR as PNG, and\n"
        "                   DIR/frames.csv\n";
    if (with_gif)
        text += "  --gif FILE       write the headless run to FILE as a looping animated GIF\n";
    text +=
        "  -h, --help       show this help\n"
        "  --version        show the version\n";
    return text;
}
