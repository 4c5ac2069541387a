#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "message/printable.h"
#include "runtime/keyboard.h"
#include "script/script.h"
#include "script/script_file.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace {

// A key that queues nothing and a key that queues an empty text both come out as an empty Text
// here. Callers that care about the difference have to look at translate_key(...).queued as well.
Text text_of(const KeyInput& input) {
    return queued_text(input).value_or(Text{});
}

// The text of a key without a character: a NUL followed by one code byte. The NUL is what tells
// such keys from typed letters: "right" gives NUL and 'M', while the name "M" gives 'M' alone.
Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

TEST(Script, KeyNamesGiveTheirKeyTexts) {
    struct Case {
        const char* name;
        Text text;
    };
    const Case cases[] = {
        {"space", " "},
        {"a", "a"},
        {"z", "z"},
        {"c", "c"},
        {"C", "C"},
        {"M", "M"},
        {"0", "0"},
        {"9", "9"},
        {"left", two('K')},
        {"right", two('M')},
        {"up", two(72)},
        {"down", two(80)},
        {"home", two(71)},
        {"end", two(79)},
        {"pgup", two(73)},
        {"pgdn", two(81)},
        {"ins", two(82)},
        {"del", two(83)},
        {"enter", "\r"},
        {"esc", "\x1b"},
        {"tab", "\t"},
        {"backspace", "\b"},
        {"f1", two(59)},
        {"f10", two(68)},
        {"f11", two(133)},
        {"f12", two(134)},
        {"alt+x", two(45)},
        {"ctrl+left", two(115)},
        {"shift+f1", two(84)},
        {"shift+tab", two(15)},
        {"ctrl+2", two(3)},
        {"alt+enter", ""},
        {"alt+1", two(120)},
        {"ctrl+c", "\x03"},
        {"shift+c", "C"},
        {"shift+1", "!"},
        {"ctrl+f12", two(138)},
        {"alt+f1", two(104)},
        {"minus", "-"},
        {"shift+minus", "_"},
        {"alt+minus", two(130)},
        {"alt+equals", two(131)},
        {"ctrl+minus", "\x1f"},
        {"shift+quote", "\""},
        {"backquote", "`"},
        {"ctrl+prtsc", two(114)},
        {"kpmul", "*"},
        {"kpplus", "+"},
        {"kp5", ""},
        {"iso", "\\"},
        {"\xC3\xA9", "\x82"},  // é, code page 437's 130, typed by a key of another layout
        {"\xCE\xA9", "\xEA"},  // Ω
    };
    for (const Case& c : cases) {
        const std::optional<KeyInput> key = key_from_name(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(translate_key(*key).queued, Queued::yes) << c.name;
        EXPECT_EQ(text_of(*key), c.text) << c.name;
    }
    // Keys that end a wait but leave nothing queued.
    for (const char* name : {"shift", "ctrl", "alt", "capslock", "numlock", "scrolllock",
                             "ctrl+break", "ctrl+numlock", "rshift", "pause", "prtsc"}) {
        const std::optional<KeyInput> key = key_from_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(translate_key(*key).queued, Queued::no) << name;
    }
    for (const char* name :
         {"", "Space", "F1", "f0", "f13", "f01", "shift+", "meta+a", "aa", "-", "ctrl+",
          "left+right", "\xE2\x82\xAC" /* the euro sign, not in code page 437 */, "\xC3",
          "\xC3\xA9\xC3\xA9", "shift+break", "minus5", "\xE0\x83\xA9" /* é in an overlong form */,
          "\xE2\x98\xBA" /* the face that pictures character 1 */}) {
        EXPECT_FALSE(key_from_name(name).has_value()) << name;
    }
}

TEST(Script, DirectivesMakeTheTimeline) {
    // The text mixes in what the parser has to tolerate: a comment line, a comment after a
    // directive, a blank line, a CR LF ending, and tabs and repeated blanks between words.
    const ParsedScript script = parse_script(
        "# a run\n"
        "start 23:59:58.50   # near midnight\n"
        "\n"
        "key 300 space\n"
        "repeat 1000 1100 50 right\n"
        "key 1000 c\r\n"
        "   key\t0   left  \n");
    ASSERT_FALSE(script.error.has_value()) << script.error->message;
    const TimeOfDay& t = script.script.start_time;
    // Packs the four fields into one decimal number so that a single comparison covers them:
    // 23:59:58.50 becomes 23000000 + 590000 + 5800 + 50 = 23595850.
    EXPECT_EQ(t.hours * 1000000 + t.minutes * 10000 + t.seconds * 100 + t.hundredths, 23595850);
    std::vector<int64_t> times_ms;
    for (const ScriptedKey& k : script.script.keys)
        times_ms.push_back(k.time_ns / 1'000'000);
    // Keys stay in the order of the script's lines and are not sorted by time: the key at 1000
    // follows the repeat that ran to 1100, and the key at 0 comes last. The repeat includes its
    // end time, so 1000 to 1100 in steps of 50 gives three keys.
    EXPECT_EQ(times_ms, (std::vector<int64_t>{300, 1000, 1050, 1100, 1000, 0}));
    // Index 4 is the "key 1000 c" line: one key from the first directive and three from the repeat
    // come before it.
    EXPECT_EQ(script.script.keys[4].input.typed, 'c');
}

TEST(Script, TimesCarryUpToSixDecimals) {
    const ParsedScript script = parse_script(
        "key 4338.512731 space\n"
        "key 300 c\n"
        "key 300.000 c\n"
        "key 0.000001 a\n"
        "key 007.5 a\n"
        "key 1000000000000 a\n"
        "key 1000000000000.000000 a\n"
        "repeat 10 10.003 0.0015 right\n");
    ASSERT_FALSE(script.error.has_value()) << script.error->message;
    std::vector<int64_t> times_ns;
    for (const ScriptedKey& k : script.script.keys)
        times_ns.push_back(k.time_ns);
    // Six decimals of a millisecond are whole nanoseconds, so the expected values are exact:
    // 0.000001 ms is 1 ns, and 4338.512731 ms is 4338512731 ns. The largest accepted time, 10^12
    // ms, is 10^18 ns, which still fits in int64_t. The repeat steps by 1500 ns from 10000000 and
    // lands exactly on its end, 10003000, which is included.
    EXPECT_EQ(times_ns, (std::vector<int64_t>{4'338'512'731, 300'000'000, 300'000'000, 1, 7'500'000,
                                              1'000'000'000'000'000'000, 1'000'000'000'000'000'000,
                                              10'000'000, 10'001'500, 10'003'000}));
}

TEST(Script, DefaultStartIsNoon) {
    // An empty text is a valid script: it has no keys and no error, and it takes the default start
    // time.
    const ParsedScript script = parse_script("");
    ASSERT_FALSE(script.error.has_value());
    EXPECT_EQ(script.script.start_time.hours, 12);
    EXPECT_EQ(script.script.start_time.minutes, 0);
    EXPECT_TRUE(script.script.keys.empty());
}

TEST(Script, BadLinesAreNamedByNumber) {
    struct Case {
        const char* text;
        int line;
        const char* message_part;
    };
    const Case cases[] = {
        {"jump 10 space\n", 1, "unknown directive 'jump'"},
        {"key 10 space\nkey 20 spacebar\n", 2, "unknown key name 'spacebar'"},
        {"\n\nkey -5 space\n", 3, "malformed time '-5'"},
        {"key 1.1234567 space\n", 1, "malformed time '1.1234567' (milliseconds with at most 6"},
        {"key 1. space\n", 1, "malformed time '1.'"},
        {"key .5 space\n", 1, "malformed time '.5'"},
        {"key 1.5e3 space\n", 1, "malformed time '1.5e3'"},
        {"key +5 space\n", 1, "malformed time '+5'"},
        {"key 1,5 space\n", 1, "malformed time '1,5'"},
        {"key 10\n", 1, "expected: key T NAME"},
        {"key 10 space extra\n", 1, "expected: key T NAME"},
        {"start 12:00:00\n", 1, "malformed time of day"},
        {"start 24:00:00.00\n", 1, "malformed time of day"},
        {"start 12:60:00.00\n", 1, "malformed time of day"},
        {"start 1:00:00.00\n", 1, "malformed time of day"},
        {"start 12:00:00.00\nstart 13:00:00.00\n", 2, "given twice"},
        {"repeat 100 50 10 space\n", 1, "ends before it starts"},
        {"repeat 0 100 0 space\n", 1, "malformed step '0'"},
        {"repeat 0 100 0.000000 space\n", 1, "malformed step '0.000000'"},
        {"repeat 0 100 0.0000001 space\n", 1, "malformed step '0.0000001'"},
        {"repeat 0 100 space\n", 1, "expected: repeat T0 T1 STEP NAME"},
        {"repeat 0 999999999999 1 space\n", 1, "more than 1000000 key-downs"},
        {"key 99999999999999999999 space\n", 1,
         "the time '99999999999999999999' is too large (at most 1000000000000 ms)"},
        {"key 1000000000001 space\n", 1, "the time '1000000000001' is too large"},
        {"key 1000000000000.000001 space\n", 1, "is too large"},
        {"repeat 0 10000000000000 1 space\n", 1, "the time '10000000000000' is too large"},
        {"repeat 0 10 10000000000000 space\n", 1, "the step '10000000000000' is too large"},
    };
    for (const Case& c : cases) {
        const ParsedScript script = parse_script(c.text);
        ASSERT_TRUE(script.error.has_value()) << c.text;
        EXPECT_EQ(script.error->line, c.line) << c.text;
        EXPECT_NE(script.error->message.find(c.message_part), std::string::npos)
            << c.text << " -> " << script.error->message;
        // An error leaves no keys behind, not even those of good lines before it: in the
        // 'spacebar' case the first line is valid, yet the result has to be empty.
        EXPECT_TRUE(script.script.keys.empty());
    }
}

}  // namespace

namespace {

// The key names that the guide to the script (docs/formats.md) gives: each `name` of the
// paragraph that opens "NAME is", a range such as `a`…`z` or `f1`…`f12` spelled out. The
// modifier prefixes (`shift+`) are left out; the names written with one stand as they are.
std::vector<std::string> documented_key_names() {
    std::ifstream file(PLUMMET_SOURCE_DIR "/docs/formats.md", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    const size_t start = text.find("\nNAME is ");
    const size_t end = text.find("\n\n", start + 1);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string paragraph = text.substr(start, end - start);
    const std::string range = "\xE2\x80\xA6`";  // an ellipsis and the last name's backquote
    std::vector<std::string> names;
    for (size_t at = paragraph.find('`'); at != std::string::npos; at = paragraph.find('`', at)) {
        const size_t close = paragraph.find('`', at + 1);
        if (close == std::string::npos) break;
        const std::string first = paragraph.substr(at + 1, close - at - 1);
        at = close + 1;
        if (paragraph.compare(at, range.size(), range) != 0) {
            if (!first.ends_with('+')) names.push_back(first);
            continue;
        }
        const size_t last_open = at + range.size() - 1;
        const size_t last_close = paragraph.find('`', last_open + 1);
        const std::string last = paragraph.substr(last_open + 1, last_close - last_open - 1);
        at = last_close + 1;
        if (first.size() == 1 && last.size() == 1) {
            for (char c = first[0]; c <= last[0]; ++c)
                names.emplace_back(1, c);
            continue;
        }
        const size_t digits = first.find_first_of("0123456789");
        const std::string prefix = first.substr(0, digits);
        for (int n = std::stoi(first.substr(digits)); n <= std::stoi(last.substr(digits)); ++n)
            names.push_back(prefix + std::to_string(n));
    }
    return names;
}

// A few more characters of code page 437 beyond ASCII, each typed by some layout's key.
constexpr const char* kMoreCharacterNames[] = {"ü", "½", "░", "π"};

// The eight subsets of the three modifiers, starting with the empty one, so that joining each
// prefix to each base name covers every combination.
constexpr const char* kPrefixes[] = {
    "", "shift+", "ctrl+", "alt+", "shift+ctrl+", "shift+alt+", "ctrl+alt+", "shift+ctrl+alt+"};

// What a key input amounts to for a program that reads the keyboard. Two different KeyInput values
// may have equal effects, which is the equality that EveryKeyInputHasANameWithItsEffect needs.
struct Effect {
    Queued queued;
    Text text;
    bool operator==(const Effect&) const = default;
};

Effect effect_of(const KeyInput& input) {
    const TranslatedKey key = translate_key(input);
    // The event's text is taken only when the key is queued. Otherwise the text stays empty, so
    // two keys that queue nothing compare equal.
    return {key.queued, key.queued == Queued::yes ? key_text(key.event) : Text{}};
}

}  // namespace

TEST(ScriptWriter, EveryDocumentedNameReadsBackAsTheSameKey) {
    std::vector<std::string> bases = documented_key_names();
    ASSERT_GT(bases.size(), 100u) << "the key names of docs/formats.md were not found";
    bases.insert(bases.end(), std::begin(kMoreCharacterNames), std::end(kMoreCharacterNames));
    std::vector<std::string> names;
    for (const std::string& base : bases) {
        if (base.find('+') != std::string::npos) {
            names.push_back(base);  // a name that holds its modifier
            continue;
        }
        for (const char* prefix : kPrefixes)
            names.push_back(prefix + base);
    }
    for (const std::string& name : names) {
        const std::optional<KeyInput> key = key_from_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        const std::optional<std::string> written = key_name(*key);
        ASSERT_TRUE(written.has_value()) << name;
        const std::optional<KeyInput> again = key_from_name(*written);
        ASSERT_TRUE(again.has_value()) << name << " -> " << *written;
        EXPECT_EQ(*again, *key) << name << " -> " << *written;
        // A name without a synonym earlier in the writer's order is written as itself.
        const bool plain =
            name.find('+') == std::string::npos || name == "ctrl+break" || name == "ctrl+numlock";
        if (plain) {
            EXPECT_EQ(*written, name);
        }
    }
}

TEST(ScriptWriter, SynonymsAreWrittenOneWay) {
    // Shift with a letter becomes the capital letter, also behind another modifier, as in "alt+X".
    // A modifier given twice counts once, and "ctrl+pause" and "ctrl+break" are the same key.
    const std::pair<const char*, const char*> cases[] = {
        {"shift+a", "A"},          {"shift+A", "A"},         {"ctrl+pause", "ctrl+break"},
        {"ctrl+ctrl+c", "ctrl+c"}, {"alt+shift+x", "alt+X"}, {"ctrl+numlock", "ctrl+numlock"},
        {"shift+shift", "shift"},
    };
    for (const auto& [name, written] : cases) {
        const std::optional<KeyInput> key = key_from_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(key_name(*key), written) << name;
    }
}

TEST(ScriptWriter, KeysOfOtherLayoutsAreNamedByWhatTheyDo) {
    struct Case {
        KeyInput input;
        const char* name;
    };
    // key_input takes the physical key, the typed character and the modifiers, and the rows show
    // which of them decides the name. The key q that types 'a' is named "a" when plain and
    // "ctrl+a" with Ctrl, but "alt+q" with Alt. The key digit_1 that types '&' becomes "shift+7",
    // a name for a different physical key with the same character.
    const Case cases[] = {
        {key_input(ScanCode::space, ' '), "space"},         // the window types a space
        {key_input(ScanCode::q, 'a'), "a"},                 // AZERTY's a: its letter
        {key_input(ScanCode::q, 'a', kModAlt), "alt+q"},    // Alt reads the physical key
        {key_input(ScanCode::q, 'a', kModCtrl), "ctrl+a"},  // Ctrl the typed letter
        {key_input(ScanCode::digit_1, '&'), "shift+7"},     // AZERTY's top row
        {key_input(ScanCode::none), "shift"},               // a key the PC lacks
        {key_input(ScanCode::none, 130), "é"},              // typed by a layout's own key
        {key_input(ScanCode::home, '7'), "7"},              // the keypad with Num Lock
        {key_input(ScanCode::iso_backslash, '\\'), "iso"},  // the ISO key left of Z
        {key_input(ScanCode::semicolon, ';'), "semicolon"},
        {key_input(ScanCode::semicolon, ':', kModShift), "shift+semicolon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_name(c.input), c.name) << c.name;
}

TEST(ScriptWriter, EveryKeyInputHasANameWithItsEffect) {
    // Every physical key code, modifier set and a spread of typed characters; and every typed
    // character on a key the PC keyboard lacks.
    std::vector<KeyInput> inputs;
    const uint8_t typed[] = {0, 'a', 'Z', '1', '!', ';', '~', ' ', 127, 5, 130, 225, 255};
    for (int scan = 0; scan < 256; ++scan)
        for (uint8_t mods = 0; mods < 8; ++mods)
            for (uint8_t t : typed)
                inputs.push_back({static_cast<ScanCode>(scan), mods, t});
    for (int t = 0; t < 256; ++t)
        inputs.push_back({ScanCode::none, 0, static_cast<uint8_t>(t)});
    const std::vector<std::string> names = documented_key_names();
    const std::set<std::string> documented(names.begin(), names.end());
    for (const KeyInput& input : inputs) {
        const std::optional<std::string> name = key_name(input);
        ASSERT_TRUE(name.has_value()) << int(code_of(input.scan_code)) << " "
                                      << int(input.modifiers) << " " << int(input.typed);
        const std::optional<KeyInput> read = key_from_name(*name);
        ASSERT_TRUE(read.has_value()) << *name;
        EXPECT_EQ(effect_of(*read), effect_of(input)) << *name;
        // The writer writes only what the guide names: a name after its modifier prefixes, or a
        // character beyond ASCII.
        std::string_view base = *name;
        if (documented.count(std::string(base)) == 0)
            for (std::string_view prefix : {"shift+", "ctrl+", "alt+"})
                if (base.starts_with(prefix)) base.remove_prefix(prefix.size());
        const bool beyond_ascii = static_cast<uint8_t>(base.front()) >= 0x80;
        EXPECT_TRUE(documented.count(std::string(base)) == 1 || beyond_ascii) << *name;
    }
}

TEST(ScriptWriter, TimesAndLinesReadBack) {
    // Trailing zeros of the fraction are dropped, and the point with them when nothing is left:
    // 4338512730 ns is "4338.51273" and 300000000 ns is "300". Leading zeros of the fraction stay,
    // so 1 ns is "0.000001".
    const std::pair<int64_t, const char*> times[] = {{0, "0"},
                                                     {300'000'000, "300"},
                                                     {1'500'000, "1.5"},
                                                     {1, "0.000001"},
                                                     {4'338'512'731, "4338.512731"},
                                                     {4'338'512'730, "4338.51273"},
                                                     {1'000'000'000'000'000'000, "1000000000000"}};
    std::string text = script_start_line({7, 45, 3, 9});
    EXPECT_EQ(text, "start 07:45:03.09\n");
    for (const auto& [ns, written] : times) {
        EXPECT_EQ(script_time(ns), written);
        // The lines are collected after the start line into one script, which is parsed below.
        // This shows that the written lines, with their newlines, are valid next to each other and
        // keep their exact times.
        text += script_key_line(ns, "ctrl+c");
    }
    EXPECT_EQ(script_key_line(1'500'000, "space"), "key 1.5 space\n");
    const ParsedScript script = parse_script(text);
    ASSERT_FALSE(script.error.has_value()) << script.error->message;
    EXPECT_EQ(hundredths_of_day(script.script.start_time), hundredths_of_day({7, 45, 3, 9}));
    ASSERT_EQ(script.script.keys.size(), std::size(times));
    for (size_t i = 0; i < std::size(times); ++i)
        EXPECT_EQ(script.script.keys[i].time_ns, times[i].first);
}

// --- Text in any encoding and of any size -----------------------------------------------

namespace {

using namespace std::string_literals;

// The text in UTF-16, each character of it ASCII.
std::string utf16(std::string_view text, bool big_endian) {
    // Every character becomes two bytes, one of them zero: 'k' is 6B 00 in little-endian order and
    // 00 6B in big-endian order. No byte order mark is added, so callers that want one put it in
    // front.
    std::string out;
    for (char c : text) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

constexpr const char* kRun = "start 07:30:00.00\nkey 10 space\nkey 20 left\n";

// An accepted script's content, to compare reads.
std::string summary(const ParsedScript& script) {
    // An error gives "error LINE: MESSAGE". Otherwise the string holds the start time and then a
    // time and a key code for each key, so the key at 10 ms begins with "10000000/". Modifiers and
    // typed characters are not part of it, so equal summaries do not prove that those agree.
    std::string text;
    if (script.error) {
        text = "error ";
        text += std::to_string(script.error->line);
        text += ": ";
        text += script.error->message;
        return text;
    }
    text = std::to_string(hundredths_of_day(script.script.start_time));
    for (const ScriptedKey& key : script.script.keys) {
        text += ' ';
        text += std::to_string(key.time_ns);
        text += '/';
        text += std::to_string(code_of(key.input.scan_code));
    }
    return text;
}

// An error line of 0 means that the fault belongs to the file as a whole, such as its encoding,
// and not to one line.
struct TextCase {
    std::string text;
    int line;             // of the error; -1: the script is accepted
    std::string message;  // a part of the error's message
};

std::vector<TextCase> text_cases() {
    // Exactly kScriptMaxLineBytes long without a newline: two bytes of "# " and the rest 'x'. The
    // cases that append a 'y' are therefore one byte over the limit.
    const std::string long_comment = "# " + std::string(kScriptMaxLineBytes - 2, 'x');
    // Literals that hold a NUL need the s suffix, because a std::string made from a plain literal
    // ends at its first NUL. When a line has two faults, the one met first is reported: a NUL
    // after 5000 bytes comes too late, as the line is already over 4096 bytes, but a NUL after
    // 4000 bytes is named itself.
    return {
        // A UTF-8 byte order mark at the start is passed over; anywhere else it is a character.
        {"\xEF\xBB\xBF"s + kRun, -1, ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"s + kRun, 1, "unknown directive '\\ufeffstart'"},
        {"key 5 space\n\xEF\xBB\xBFkey 10 space\n", 2, "unknown directive '\\ufeffkey'"},
        // UTF-16 and UTF-32, with a byte order mark or (UTF-16) without.
        {"\xFF\xFE"s + utf16(kRun, false), 0, "the file is UTF-16: save it as UTF-8"},
        {"\xFE\xFF"s + utf16(kRun, true), 0, "the file is UTF-16: save it as UTF-8"},
        {utf16(kRun, false), 0, "the file is UTF-16: save it as UTF-8"},
        {utf16(kRun, true), 0, "the file is UTF-16: save it as UTF-8"},
        {utf16("key 10 space", false), 0, "the file is UTF-16"},  // shorter than the look
        {"\xFF\xFE\0\0"s + "s\0\0\0"s, 0, "the file is UTF-32: save it as UTF-8"},
        {"\0\0\xFE\xFF"s + "\0\0\0s"s, 0, "the file is UTF-32: save it as UTF-8"},
        // NUL bytes, wherever they are.
        {"key 10 space\nkey 20\0 space\n"s, 2, "the line holds a NUL byte"},
        {"\0"s, 1, "NUL byte"},
        {std::string(100, '\0'), 1, "NUL byte"},
        {"# a comment \0\n"s, 1, "NUL byte"},
        // Lines ended by CR alone; CR LF and a CR before blanks are line ends.
        {"start 07:30:00.00\rkey 10 space\rkey 20 left\r", 1, "the lines end in CR alone"},
        {"start 07:30:00.00\nkey 10 space\rkey 20 left\n", 2, "the lines end in CR alone"},
        {"start 07:30:00.00\r\nkey 10 space\r\nkey 20 left\r\n", -1, ""},
        {"start 07:30:00.00\r \t\r\nkey 10 space\nkey 20 left", -1, ""},
        {"\x01\x8f\rx\x1b\n", 1, "unknown directive '\\x01\\x8f'"},  // not text at all
        // The longest line, and one byte more; what else is wrong with it is said first.
        {long_comment + "\n" + kRun, -1, ""},
        {kRun + long_comment + "y\n", 4, "the line is longer than 4096 bytes"},
        {kRun + long_comment + "y", 4, "the line is longer than 4096 bytes"},
        {std::string(20'000'000, 'x'), 1, "the line is longer than 4096 bytes"},
        {std::string(5000, 'x') + '\0', 1, "the line is longer than 4096 bytes"},
        {std::string(4000, 'x') + '\0' + std::string(1000, 'x'), 1, "NUL byte"},
        // Words of the script in messages: escaped, and cut.
        {"key 10 \x1b]0;pwned\a\x1b[2J\n", 1, "unknown key name '\\x1b]0;pwned\\x07\\x1b[2J'"},
        {"\x1b[31mkey 10 space\n", 1, "unknown directive '\\x1b[31mkey'"},
        {"key 10 " + std::string(4000, 'q') + "\n", 1,
         "unknown key name '" + std::string(kPrintableWordChars, 'q') + "…'"},
        {"key 1" + std::string(100, '0') + " space\n", 1, "0000000000…' is too large"},
    };
}

TEST(ScriptText, EncodingsLimitsAndBytesAreNamed) {
    for (const TextCase& c : text_cases()) {
        // Failure output gets just the beginning of the text, since one case is 20,000,000 bytes
        // long.
        const std::string shown = printable(c.text.substr(0, 60));
        const ParsedScript script = parse_script(c.text);
        // Accepted cases are variations of kRun, so they are checked against its start time and
        // number of keys. The continue keeps them away from the error checks below.
        if (c.line < 0) {
            EXPECT_FALSE(script.error.has_value()) << shown << " -> " << summary(script);
            EXPECT_EQ(hundredths_of_day(script.script.start_time), hundredths_of_day({7, 30, 0, 0}))
                << shown;
            EXPECT_EQ(script.script.keys.size(), 2u) << shown;
            continue;
        }
        ASSERT_TRUE(script.error.has_value()) << shown;
        EXPECT_EQ(script.error->line, c.line) << shown << " -> " << script.error->message;
        EXPECT_NE(script.error->message.find(c.message), std::string::npos)
            << shown << " -> " << script.error->message;
        EXPECT_TRUE(script.script.keys.empty()) << shown;
        // Messages are short and hold no control character, whatever the bytes.
        EXPECT_LT(script.error->message.size(), 120u) << shown;
        // The cast matters where char is signed: the bytes of the "…" in a cut message would be
        // negative, and so below 0x20, and would be taken for control characters.
        for (char ch : script.error->message)
            EXPECT_FALSE(static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) << shown;
    }
}

// Read in pieces, as from a file, a script reads as it does whole: every piece size from one
// byte, across the look at the encoding, line ends and the line limit.
TEST(ScriptText, PiecesReadAsTheWhole) {
    std::vector<TextCase> cases = text_cases();
    cases.push_back({"key 10 space\n# " + std::string(5000, 'x'), 2, "longer"});
    for (const TextCase& c : cases) {
        // Leaves out the text of 20,000,000 bytes, which would otherwise be fed one byte at a
        // time.
        if (c.text.size() > 100'000) continue;
        const std::string whole = summary(parse_script(c.text));
        // Pieces of one byte split CR from LF and cut through byte order marks and multi-byte
        // characters. Pieces of 4096 and 4097 bytes end at the line limit and one byte past it.
        for (size_t piece : {1, 2, 3, 7, 63, 64, 65, 4096, 4097}) {
            ScriptParser parser;
            // take returns false when the parser wants no more input. The loop stops there, and
            // finish still has to give the same error as the whole text. The last piece may be
            // shorter, since substr stops at the end of the text.
            for (size_t at = 0; at < c.text.size(); at += piece)
                if (!parser.take(std::string_view(c.text).substr(at, piece))) break;
            EXPECT_EQ(summary(parser.finish()), whole)
                << printable(c.text.substr(0, 60)) << " in pieces of " << piece;
        }
    }
}

// A comment line with its newline, as long as a line may be: kScriptMaxBytes holds a whole
// number of them.
std::string longest_comment_line() {
    // '#', the filling and the newline add up to kScriptMaxLineBytes, so the newline is counted
    // here. With lines of 4096 bytes, 64 MiB is exactly 16384 of them.
    return "#" + std::string(kScriptMaxLineBytes - 2, 'x') + "\n";
}

TEST(ScriptText, TheSizeLimitHasAMessageOfItsOwn) {
    // Comments of the longest line up to the limit read; a byte more is too large, in one piece
    // or many.
    std::string text;
    text.reserve(kScriptMaxBytes + 1);
    while (text.size() < kScriptMaxBytes)
        text += longest_comment_line();
    // The loop adds whole lines and would overshoot if the limit were not a multiple of the line
    // length. The checks below need a text that is exactly at the limit.
    ASSERT_EQ(text.size(), kScriptMaxBytes);
    EXPECT_FALSE(parse_script(text).error.has_value());
    // One more newline is an empty line, which is valid in itself, so the size is the one thing
    // wrong with the text.
    text += '\n';
    const ParsedScript script = parse_script(text);
    ASSERT_TRUE(script.error.has_value());
    EXPECT_EQ(script.error->line, 0);
    EXPECT_EQ(script.error->message, "the script is larger than 64 MiB");
    ScriptParser parser;
    // Pieces of 1 MiB: the first 64 reach the limit exactly, and the 65th holds the single byte
    // that exceeds it.
    for (size_t at = 0; at < text.size(); at += 1 << 20)
        if (!parser.take(std::string_view(text).substr(at, 1 << 20))) break;
    EXPECT_EQ(summary(parser.finish()), summary(script));
    EXPECT_EQ(kScriptMaxBytes, kScriptMaxMiB * 1024 * 1024);
}

// The limits take every recording a run can make: a million key-downs with the longest names at
// the times of the longest run.
TEST(ScriptText, TheLargestRecordingFitsTheLimits) {
    size_t longest_name = 0;
    for (int code = 0; code < 256; ++code) {
        // Tries every physical key with every modifier set and no typed character, and keeps the
        // length of the longest name that the writer produces.
        for (uint8_t modifiers = 0; modifiers <= (kModShift | kModCtrl | kModAlt); ++modifiers) {
            const KeyInput input{static_cast<ScanCode>(code), modifiers, 0};
            if (const std::optional<std::string> name = key_name(input))
                longest_name = std::max(longest_name, name->size());
        }
    }
    // The time of any key-down a run takes is below 10^7 ms (a run lasts minutes).
    const std::string longest_line =
        script_key_line(9'999'999'999'999, std::string(longest_name, 'x'));
    EXPECT_LE(longest_line.size(), kScriptMaxLineBytes);
    // The start line and kScriptMaxKeys lines of the longest kind have to fit together. With a
    // million keys in 64 MiB that leaves about 67 bytes a line, so longer key names or more
    // decimals could break this.
    EXPECT_LE(script_start_line({}).size() + kScriptMaxKeys * longest_line.size(), kScriptMaxBytes);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps line ends and NUL bytes as given on every platform. The stream is a
    // temporary, closed at the end of the statement, so the bytes are in the file before a test
    // reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ScriptFileRead, ReadsAndRefusesInBoundedMemory) {
    TempFolder folder;
    write_file(folder.path / "run.txt", "\xEF\xBB\xBF"s + kRun);
    ScriptFile file = read_script_file((folder.path / "run.txt").string());
    // cannot_read is for failures of the system and is empty when the file could be opened and
    // read. What is wrong with the script itself is in parsed.error, so a refused script still has
    // an empty cannot_read.
    EXPECT_EQ(file.cannot_read, "");
    EXPECT_EQ(summary(file.parsed), summary(parse_script(kRun)));

    // Larger than a chunk of the reader's, with the error at its end.
    std::string many = kRun;
    for (int i = 0; i < 20'000; ++i)
        many += "key " + std::to_string(100 + i) + " right\n";
    write_file(folder.path / "many.txt", many + "key 1 nokey\n");
    file = read_script_file((folder.path / "many.txt").string());
    EXPECT_EQ(summary(file.parsed), "error 20004: unknown key name 'nokey'");
    write_file(folder.path / "many.txt", many);
    EXPECT_EQ(summary(read_script_file((folder.path / "many.txt").string()).parsed),
              summary(parse_script(many)));

    file = read_script_file((folder.path / "missing.txt").string());
    EXPECT_EQ(file.cannot_read, std::strerror(ENOENT));
    file = read_script_file(folder.path.string());
    EXPECT_EQ(file.cannot_read, std::strerror(EISDIR));

    // A file larger than the limit is refused before it is read (a sparse one takes no disk).
    const std::filesystem::path huge = folder.path / "huge.txt";
    write_file(huge, "");
    std::filesystem::resize_file(huge, kScriptMaxBytes + 1);
    file = read_script_file(huge.string());
    EXPECT_EQ(file.cannot_read, "");
    EXPECT_EQ(summary(file.parsed), "error 0: the script is larger than 64 MiB");
    std::filesystem::resize_file(huge, kScriptMaxBytes);  // all NUL bytes: read, and refused
    EXPECT_EQ(summary(read_script_file(huge.string()).parsed),
              "error 1: the line holds a NUL byte: a script is plain text");
}

#ifndef _WIN32
TEST(ScriptFileRead, DevicesAndPipesAreReadOnlyUntilTheyAreKnownBad) {
    // This device never ends and never gives a newline, so the read returns only if the reader
    // stops at the first error instead of looking for the end of the line or file.
    EXPECT_EQ(summary(read_script_file("/dev/zero").parsed),
              "error 1: the line holds a NUL byte: a script is plain text");
    EXPECT_EQ(summary(read_script_file("/dev/null").parsed), summary(parse_script("")));

    // A pipe that never ends: comments past the limit.
    TempFolder folder;
    const std::string fifo = (folder.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer needs its own thread: opening a FIFO for writing blocks until a reader opens it,
    // and the reader in turn waits for data. It writes valid comment lines until a write fails, so
    // the size limit is what ends the read.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        const std::string lines = longest_comment_line() + longest_comment_line();
        while (fd >= 0 && write(fd, lines.data(), lines.size()) > 0) {
        }
        if (fd >= 0) close(fd);  // the reader has stopped: the write failed with EPIPE
    });
    // By default SIGPIPE would end the whole test process when the reader closes its end. Setting
    // this after the thread has started is in time, because the writer stays blocked in open until
    // read_script_file opens the FIFO.
    signal(SIGPIPE, SIG_IGN);
    const ScriptFile file = read_script_file(fifo);
    // The join comes before the default handling is restored: the writer's last write may still be
    // under way, and with SIGPIPE active it would end the process. A std::thread destroyed without
    // a join would end it too.
    writer.join();
    signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(summary(file.parsed), "error 0: the script is larger than 64 MiB");
}
#endif

}  // namespace
