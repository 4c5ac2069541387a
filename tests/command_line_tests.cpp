// The command line read as a pure function: a table of refused and accepted cases with their
// messages, and every combination of the options checked against the rules between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using Args = std::vector<std::string>;

ParsedCommand parse(const Args& args, GifOption gif = GifOption::offered) {
    return parse_command_line(args, gif);
}

struct RefusedCase {
    Args args;
    std::string error;
};

TEST(CommandLine, RefusedWithOneMessage) {
    const RefusedCase cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"jump.txt"}, "unknown option 'jump.txt'"},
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
    };
    for (const RefusedCase& c : cases) {
        const ParsedCommand parsed = parse(c.args);
        std::string joined;
        for (const std::string& a : c.args)
            joined += " '" + a + "'";
        EXPECT_EQ(parsed.error, c.error) << joined;
    }
}

TEST(CommandLine, GifOnlyWhereTheBuildHasIt) {
    EXPECT_EQ(parse({"--headless", "--script", "s", "--gif", "g"}, GifOption::absent).error,
              "--gif is not in this build (it has no giflib)");
    EXPECT_EQ(help_text(GifOption::absent).find("--gif"), std::string::npos);
    EXPECT_NE(help_text(GifOption::offered).find("--gif FILE"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionStandForThemselves) {
    EXPECT_EQ(parse({"--help"}).command.kind, CommandKind::help);
    EXPECT_EQ(parse({"-h"}).command.kind, CommandKind::help);
    EXPECT_EQ(parse({"--version"}).command.kind, CommandKind::version);
    // Whatever else is asked for, and whichever of the two comes first.
    const ParsedCommand both = parse({"--version", "--headless", "--help"});
    EXPECT_EQ(both.error, "");
    EXPECT_EQ(both.command.kind, CommandKind::version);
    EXPECT_EQ(parse({"--replay", "r", "--record", "o", "--help"}).command.kind, CommandKind::help);
}

// The values reach the command as given, whatever they look like.
TEST(CommandLine, ValuesAreTakenAsTheyStand) {
    const ParsedCommand parsed = parse({"--capture", "--once", "--record", "-", "--fullscreen"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.command.capture, "--once");
    EXPECT_EQ(parsed.command.record, "-");
    EXPECT_FALSE(parsed.command.once);
    EXPECT_TRUE(parsed.command.fullscreen);
}

// Every combination of the options, each in two orders, against the rules between them: a
// headless run needs a script and a script needs a headless run; the GIF is for headless runs
// only; a replay, full screen and --once are for the window; a replay is not recorded again.
TEST(CommandLine, EveryCombinationFollowsTheRules) {
    struct Option {
        Args args;
        bool Command::*flag;
        std::string Command::*value;
    };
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
    for (unsigned set = 0; set < (1u << options.size()); ++set) {
        auto has = [set](int option) { return (set >> option & 1u) != 0; };
        const bool headless = has(kHeadless);
        const bool good = headless == has(kScript) && (!has(kGif) || headless) &&
                          !(headless && (has(kReplay) || has(kFullscreen) || has(kOnce))) &&
                          !(has(kReplay) && has(kRecord));
        Args forward;
        for (size_t i = 0; i < options.size(); ++i)
            if (has(static_cast<int>(i)))
                forward.insert(forward.end(), options[i].args.begin(), options[i].args.end());
        Args backward;
        for (size_t i = options.size(); i-- > 0;)
            if (has(static_cast<int>(i)))
                backward.insert(backward.end(), options[i].args.begin(), options[i].args.end());
        for (const Args& args : {forward, backward}) {
            const ParsedCommand parsed = parse(args);
            ASSERT_EQ(parsed.error.empty(), good) << "set " << set << ": " << parsed.error;
            if (!good) continue;
            const Command& c = parsed.command;
            EXPECT_EQ(c.kind, headless ? CommandKind::headless : CommandKind::window);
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
        accepted += good;
    }
    // The window's 2 x 2 x (no replay: 2 x 2, replay: 2) and headless's 2 x 2 x 2.
    EXPECT_EQ(accepted, 2 * 2 * (4 + 2) + 8);
}

}  // namespace
