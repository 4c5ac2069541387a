// The command line read as a pure function: a table of refused and accepted cases with their
// messages, and every combination of the options checked against the rules between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using Args = std::vector<std::string>;

// GIF support is on unless a test asks otherwise, so the --gif rows in the tables reach the rules
// for its value and its partners instead of being refused as absent from the build.
ParsedCommand parse(const Args& args, GifOption gif = GifOption::offered) {
    return parse_command_line(args, gif);
}

// One command line and the whole message it must give. The text is compared exactly, so rewording
// a message in the parser means changing its row here too.
struct RefusedCase {
    Args args;
    std::string error;
};

// An unknown option is refused even beside --help, while a clash between known options is not (see
// HelpAndVersionStandForThemselves). Two spellings count as one option: -h then --help is a
// repeat, reported under the long name.
TEST(CommandLine, RefusedWithOneMessage) {
    const RefusedCase cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-jump.txt"}, "unknown option '-jump.txt'"},
        {{"-"}, "unknown option '-'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--headless"}, "--headless needs --script FILE"},
        {{"--headless", "--script"}, "--script needs a file"},
        {{"--replay"}, "--replay needs a file"},
        {{"--record"}, "--record needs a file"},
        {{"--capture"}, "--capture needs a folder"},
        {{"--headless", "--script", "s", "--gif"}, "--gif needs a file"},
        // An empty value names nothing: refused, not taken as "no such option".
        {{"--headless", "--script", ""}, "--script needs a file, not an empty name"},
        {{"--replay", ""}, "--replay needs a file, not an empty name"},
        {{"--record", ""}, "--record needs a file, not an empty name"},
        {{"--capture", ""}, "--capture needs a folder, not an empty name"},
        {{"--headless", "--script", "s", "--gif", ""}, "--gif needs a file, not an empty name"},
        // An option given twice: neither is silently taken.
        {{"--headless", "--script", "a", "--script", "b"}, "--script is given twice"},
        {{"--record", "a", "--record", "a"}, "--record is given twice"},
        {{"--once", "--once"}, "--once is given twice"},
        {{"-h", "--help"}, "--help is given twice"},
        {{"--headless", "--headless", "--script", "s"}, "--headless is given twice"},
        // Options that cannot go together.
        {{"--replay", "r", "--record", "o"},
         "--record writes a jump of your own; a replay (--replay) is one already recorded"},
        {{"--script", "s"}, "--script needs --headless"},
        {{"--gif", "g"}, "--gif needs --headless"},
        {{"--headless", "--script", "s", "--replay", "r"},
         "--replay plays in the window; a headless run takes --script"},
        {{"--headless", "--script", "s", "--fullscreen"},
         "--fullscreen has no window to fill in --headless"},
        {{"--headless", "--script", "s", "--once"},
         "--once has no end screen to skip in --headless"},
        // A replay named alone, or by its number in the list of kept jumps.
        {{"a.txt", "b.txt"}, "one replay at a time: 'b.txt' after 'a.txt'"},
        {{"--replay", "a.txt", "b.txt"}, "one replay at a time: 'b.txt' after 'a.txt'"},
        {{"a.txt", "--replay", "b.txt"}, "one replay at a time: --replay after 'a.txt'"},
        {{"--replay", "last", "b.txt"}, "one replay at a time: 'b.txt' after '--replay'"},
        {{"--replay", "2", "--replay", "3"}, "--replay is given twice"},
        {{"a.txt", "--record", "o"},
         "--record writes a jump of your own; a replay (--replay) is one already recorded"},
        {{"--replay", "last", "--record", "o"},
         "--record writes a jump of your own; a replay (--replay) is one already recorded"},
        {{"--headless", "--script", "s", "a.txt"},
         "--replay plays in the window; a headless run takes --script"},
        {{"--headless", "--script", "s", "--replay", "1"},
         "--replay plays in the window; a headless run takes --script"},
        // --scale names one of the two scalings, for the window.
        {{"--scale"}, "--scale needs sharp or nearest"},
        {{"--scale", "smooth"}, "--scale takes sharp or nearest, not 'smooth'"},
        {{"--scale", ""}, "--scale takes sharp or nearest, not ''"},
        {{"--scale", "Sharp"}, "--scale takes sharp or nearest, not 'Sharp'"},
        {{"--scale", "sharp\x1b[2J"}, "--scale takes sharp or nearest, not 'sharp\\x1b[2J'"},
        {{"--scale", "sharp", "--scale", "nearest"}, "--scale is given twice"},
        {{"--headless", "--script", "s", "--scale", "nearest"},
         "--scale has no window to scale to in --headless"},
        {{"--replays", "--scale", "sharp"},
         "--replays lists the kept jumps and takes no other option"},
        // --replays lists, and does nothing else.
        {{"--replays", "--once"}, "--replays lists the kept jumps and takes no other option"},
        {{"--replays", "a.txt"}, "--replays lists the kept jumps and takes no other option"},
        {{"--replay", "1", "--replays"},
         "--replays lists the kept jumps and takes no other option"},
        {{"--replays", "--replays"}, "--replays is given twice"},
    };
    // No row expects an empty error, so a command line that is wrongly accepted fails here as
    // surely as one refused with the wrong words.
    for (const RefusedCase& c : cases) {
        const ParsedCommand parsed = parse(c.args);
        std::string joined;
        // The quotes keep an empty argument visible in a failure: {"--replay", ""} is shown as
        // '--replay' ''.
        for (const std::string& a : c.args)
            joined += " '" + a + "'";
        EXPECT_EQ(parsed.error, c.error) << joined;
    }
}

TEST(CommandLine, GifOnlyWhereTheBuildHasIt) {
    // The same four options are accepted in EveryCombinationFollowsTheRules, where GIFs are
    // offered, so this refusal can come only from GifOption::absent.
    EXPECT_EQ(parse({"--headless", "--script", "s", "--gif", "g"}, GifOption::absent).error,
              "--gif is not in this build (it has no giflib)");
    // The help has to agree with the parser: with GIFs absent no mention of --gif may remain
    // anywhere in the text, not just in the list of options.
    EXPECT_EQ(help_text(GifOption::absent, "F").find("--gif"), std::string::npos);
    EXPECT_NE(help_text(GifOption::offered, "F").find("--gif FILE"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionStandForThemselves) {
    EXPECT_EQ(parse({"--help"}).command.kind, CommandKind::help);
    EXPECT_EQ(parse({"-h"}).command.kind, CommandKind::help);
    EXPECT_EQ(parse({"--version"}).command.kind, CommandKind::version);
    // Whatever else is asked for, and whichever of the two comes first.
    const ParsedCommand both = parse({"--version", "--headless", "--help"});
    // --headless without --script is an error on its own; asking for the version lifts that rule,
    // so the error must be empty and not merely overruled by the kind.
    EXPECT_EQ(both.error, "");
    // Of the two, the one given first wins: --version stands before --help here.
    EXPECT_EQ(both.command.kind, CommandKind::version);
    // --replay with --record is refused in the table above, yet --help at the very end still turns
    // the whole line into a request for help.
    EXPECT_EQ(parse({"--replay", "r", "--record", "o", "--help"}).command.kind, CommandKind::help);
}

// A replay by its file (with --replay or alone) or by its number among the kept jumps.
TEST(CommandLine, TheReplayToWatch) {
    // A row fills one of the two fields and leaves the other at its empty value: a file gives
    // replay and 0, a number gives an empty replay and the number. "last" is the same as 1. A
    // number has no leading zero and at most six digits, so 123456 is a place in the list and
    // 1234567 is a file name.
    const struct {
        Args args;
        std::string replay;
        int replay_kept;
    } cases[] = {
        {{"--replay", "a.txt"}, "a.txt", 0},
        {{"a.txt"}, "a.txt", 0},
        {{"/home/x/2026-12-25_14-03-10_landed.txt", "--fullscreen"},
         "/home/x/2026-12-25_14-03-10_landed.txt",
         0},
        {{"--once", "C:\\Users\\x\\jump.txt"}, "C:\\Users\\x\\jump.txt", 0},
        {{"--replay", "last"}, "", 1},
        {{"--replay", "1"}, "", 1},
        {{"--replay", "7"}, "", 7},
        {{"--replay", "123456"}, "", 123456},
        // Not a number of the list: a file of that name.
        {{"--replay", "0"}, "0", 0},
        {{"--replay", "07"}, "07", 0},
        {{"--replay", "1234567"}, "1234567", 0},
        {{"--replay", "-1"}, "-1", 0},
        {{"--replay", "2x"}, "2x", 0},
        {{"--replay", "Last"}, "Last", 0},
        {{"--replay", "./last"}, "./last", 0},
        // Alone, a name is always a file's.
        {{"last"}, "last", 0},
        {{"3"}, "3", 0},
    };
    for (const auto& c : cases) {
        const ParsedCommand parsed = parse(c.args);
        // A refused row ends the test here, because the fields compared below mean something only
        // for an accepted command.
        ASSERT_EQ(parsed.error, "") << c.args[0];
        EXPECT_EQ(parsed.command.kind, CommandKind::window) << c.args[0];
        // Both fields are checked in every row, so a number that also left its text behind as a
        // file name would be caught.
        EXPECT_EQ(parsed.command.replay, c.replay) << c.args[0];
        EXPECT_EQ(parsed.command.replay_kept, c.replay_kept) << c.args[0];
    }
    EXPECT_EQ(parse({"--replays"}).command.kind, CommandKind::list_replays);
    EXPECT_EQ(parse({"--replays"}).error, "");
    // --help is the exception to the rule that --replays takes no other option; with --once in its
    // place the line is refused.
    EXPECT_EQ(parse({"--replays", "--help"}).command.kind, CommandKind::help);
}

TEST(CommandLine, HelpNamesTheReplaysFolder) {
    const std::string help = help_text(GifOption::offered, "/home/x/.local/share/plummet/replays");
    // The line breaks in the searched text make the folder stand alone on its line, indented by
    // two spaces, with nothing before or after it.
    EXPECT_NE(help.find("\n  /home/x/.local/share/plummet/replays\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
}

TEST(CommandLine, HelpNamesTheControls) {
    const std::string help = help_text(GifOption::offered, "F");
    // Each string starts and ends with a line break, so it pins whole lines with their spacing.
    // The entry for c covers only the first line of a longer text: wrapping that text elsewhere
    // fails the test.
    for (const char* line :
         {"\n  Space       open a canopy (you have two)\n",
          "\n  c           cut an open canopy away (lower case only: Shift+C, or c with\n",
          "\n  Left/Right  steer\n", "\n  Pause       hold the jump until the next key\n",
          "\n  Alt+Enter   full screen on or off\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line << " in\n" << help;
}

// The values reach the command as given, whatever they look like.
TEST(CommandLine, ValuesAreTakenAsTheyStand) {
    // An option that needs a value takes the next argument whatever it is: --capture takes
    // "--once", and --record takes "-", which is refused when it stands alone. --fullscreen comes
    // after both values and must be read as an option again.
    const ParsedCommand parsed = parse({"--capture", "--once", "--record", "-", "--fullscreen"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.command.capture, "--once");
    EXPECT_EQ(parsed.command.record, "-");
    // The word --once was used up as the folder's name, so it must not switch the option on as
    // well.
    EXPECT_FALSE(parsed.command.once);
    EXPECT_TRUE(parsed.command.fullscreen);
}

// The window scales by area weighting unless told to keep hard edges.
TEST(CommandLine, ScaleIsSharpUnlessNearestIsAsked) {
    const struct {
        Args args;
        ScaleMode scale;
    } cases[] = {
        {{}, ScaleMode::sharp},
        {{"--scale", "sharp"}, ScaleMode::sharp},
        {{"--scale", "nearest"}, ScaleMode::nearest},
        {{"--fullscreen", "--scale", "nearest", "--once"}, ScaleMode::nearest},
        {{"--replay", "last", "--scale", "nearest"}, ScaleMode::nearest},
        {{"r.txt", "--scale", "sharp"}, ScaleMode::sharp},
    };
    for (const auto& c : cases) {
        const ParsedCommand parsed = parse(c.args);
        // The number of arguments labels the row, since the first row has none and args[0] would
        // read past the end of an empty vector.
        ASSERT_EQ(parsed.error, "") << c.args.size();
        EXPECT_EQ(parsed.command.kind, CommandKind::window);
        EXPECT_EQ(parsed.command.scale, c.scale) << c.args.size();
    }
    EXPECT_NE(help_text(GifOption::offered, "F").find("--scale nearest"), std::string::npos);
}

// Every combination of the options, each in two orders, against the rules between them: a
// headless run needs a script and a script needs a headless run; the GIF is for headless runs
// only; a replay, full screen and --once are for the window; a replay is not recorded again.
TEST(CommandLine, EveryCombinationFollowsTheRules) {
    // An option with the field of Command it sets: flag for a switch, value for one whose args[1]
    // must arrive there. Both are null for --headless, which shows in the command's kind instead.
    struct Option {
        Args args;
        bool Command::*flag;
        std::string Command::*value;
    };
    // The order is tied to the enum below: bit i of a set stands for options[i]. A new option
    // needs its enumerator at the same place, its rules in good and a new count at the end.
    const std::vector<Option> options = {
        {{"--fullscreen"}, &Command::fullscreen, nullptr},
        {{"--once"}, &Command::once, nullptr},
        {{"--headless"}, nullptr, nullptr},
        {{"--script", "s.txt"}, nullptr, &Command::script},
        {{"--replay", "r.txt"}, nullptr, &Command::replay},
        {{"--record", "o.txt"}, nullptr, &Command::record},
        {{"--capture", "frames"}, nullptr, &Command::capture},
        {{"--gif", "run.gif"}, nullptr, &Command::gif},
    };
    enum { kFullscreen, kOnce, kHeadless, kScript, kReplay, kRecord, kCapture, kGif };
    int accepted = 0;
    // Eight options give 256 sets. Set 0 is the empty command line, which is accepted and opens
    // the window; set 12 (bits 2 and 3) is --headless --script s.txt, accepted as a headless run.
    for (unsigned set = 0; set < (1u << options.size()); ++set) {
        // The shift binds tighter than the &, so this tests a single bit: for set 12 and option 3,
        // 12 >> 3 is 1 and the option is given.
        auto has = [set](int option) { return (set >> option & 1u) != 0; };
        const bool headless = has(kHeadless);
        // The rules written a second time, apart from the parser. The equality works both ways:
        // --headless without --script fails it, and so does --script without --headless.
        const bool good = headless == has(kScript) && (!has(kGif) || headless) &&
                          !(headless && (has(kReplay) || has(kFullscreen) || has(kOnce))) &&
                          !(has(kReplay) && has(kRecord));
        // An option's arguments are inserted together, so a value stays right behind its option in
        // both orders and only the options change places.
        Args forward;
        for (size_t i = 0; i < options.size(); ++i)
            if (has(static_cast<int>(i)))
                forward.insert(forward.end(), options[i].args.begin(), options[i].args.end());
        Args backward;
        // The index is unsigned, so it is tested before it is lowered: the body sees 7 down to 0,
        // and the loop ends without using a wrapped index.
        for (size_t i = options.size(); i-- > 0;)
            if (has(static_cast<int>(i)))
                backward.insert(backward.end(), options[i].args.begin(), options[i].args.end());
        for (const Args& args : {forward, backward}) {
            const ParsedCommand parsed = parse(args);
            // Only the presence of an error is compared, because a set can break several rules at
            // once, as --script with --gif and no --headless does. The exact messages are checked
            // in RefusedWithOneMessage.
            ASSERT_EQ(parsed.error.empty(), good) << "set " << set << ": " << parsed.error;
            if (!good) continue;
            const Command& c = parsed.command;
            EXPECT_EQ(c.kind, headless ? CommandKind::headless : CommandKind::window);
            // Options left out are checked too: their switch must be off and their value empty, so
            // one option cannot set another's field unnoticed.
            for (size_t i = 0; i < options.size(); ++i) {
                const bool given = has(static_cast<int>(i));
                if (options[i].flag != nullptr) {
                    EXPECT_EQ(c.*(options[i].flag), given) << set;
                }
                if (options[i].value != nullptr) {
                    EXPECT_EQ(c.*(options[i].value), given ? options[i].args[1] : "") << set;
                }
            }
        }
        // Counted once for each set, not for each order, with true adding 1.
        accepted += good;
    }
    // The window's 2 x 2 x (no replay: 2 x 2, replay: 2) and headless's 2 x 2 x 2.
    EXPECT_EQ(accepted, 2 * 2 * (4 + 2) + 8);
}

}  // namespace
