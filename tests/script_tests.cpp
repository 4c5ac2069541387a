#include <gtest/gtest.h>

#include "platform/headless/script.h"
#include "runtime/keyboard.h"

namespace {

Text text_of(const KeyInput& input) {
    reset_key_queue();
    deliver_key(input);
    return poll_key();
}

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
    };
    for (const Case& c : cases) {
        const std::optional<KeyInput> key = key_from_name(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(translate_key(*key).queued, Queued::yes) << c.name;
        EXPECT_EQ(text_of(*key), c.text) << c.name;
    }
    // Keys that end a wait but leave nothing queued.
    for (const char* name : {"shift", "ctrl", "alt", "capslock", "numlock", "scrolllock",
                             "ctrl+break", "ctrl+numlock"}) {
        const std::optional<KeyInput> key = key_from_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(translate_key(*key).queued, Queued::no) << name;
    }
    for (const char* name : {"", "Space", "F1", "f0", "f13", "f01", "shift+", "meta+a", "aa", "-",
                             "ctrl+", "left+right"}) {
        EXPECT_FALSE(key_from_name(name).has_value()) << name;
    }
}

TEST(Script, DirectivesMakeTheTimeline) {
    const ParsedScript script = parse_script(
        "# a run\n"
        "start 23:59:58.50   # near midnight\n"
        "\n"
        "key 300 space\n"
        "repeat 1000 1100 50 right\n"
        "key 1000 c\r\n"
        "   key\t0   left  \n");
    ASSERT_FALSE(script.error.has_value()) << script.error->message;
    const TimeOfDay& t = script.setup.start_time;
    EXPECT_EQ(t.hours * 1000000 + t.minutes * 10000 + t.seconds * 100 + t.hundredths, 23595850);
    std::vector<int64_t> times_ms;
    for (const ScriptedKey& k : script.setup.keys)
        times_ms.push_back(k.time_ns / 1'000'000);
    EXPECT_EQ(times_ms, (std::vector<int64_t>{300, 1000, 1050, 1100, 1000, 0}));
    EXPECT_EQ(script.setup.keys[4].input.typed, 'c');
}

TEST(Script, DefaultStartIsNoon) {
    const ParsedScript script = parse_script("");
    ASSERT_FALSE(script.error.has_value());
    EXPECT_EQ(script.setup.start_time.hours, 12);
    EXPECT_EQ(script.setup.start_time.minutes, 0);
    EXPECT_TRUE(script.setup.keys.empty());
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
        {"key 1.5 space\n", 1, "malformed time"},
        {"key 10\n", 1, "expected: key T NAME"},
        {"key 10 space extra\n", 1, "expected: key T NAME"},
        {"start 12:00:00\n", 1, "malformed time of day"},
        {"start 24:00:00.00\n", 1, "malformed time of day"},
        {"start 12:60:00.00\n", 1, "malformed time of day"},
        {"start 1:00:00.00\n", 1, "malformed time of day"},
        {"start 12:00:00.00\nstart 13:00:00.00\n", 2, "given twice"},
        {"repeat 100 50 10 space\n", 1, "ends before it starts"},
        {"repeat 0 100 0 space\n", 1, "malformed step '0'"},
        {"repeat 0 100 space\n", 1, "expected: repeat T0 T1 STEP NAME"},
        {"repeat 0 999999999999 1 space\n", 1, "more than 1000000 key-downs"},
        {"key 99999999999999999999 space\n", 1, "malformed time"},
    };
    for (const Case& c : cases) {
        const ParsedScript script = parse_script(c.text);
        ASSERT_TRUE(script.error.has_value()) << c.text;
        EXPECT_EQ(script.error->line, c.line) << c.text;
        EXPECT_NE(script.error->message.find(c.message_part), std::string::npos)
            << c.text << " -> " << script.error->message;
        EXPECT_TRUE(script.setup.keys.empty());
    }
}

}  // namespace
