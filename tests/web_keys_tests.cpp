// The browser backend's key translation: KeyboardEvent.code and .key as Chromium and Firefox
// report them, through the runtime's translation to the texts the game reads.
#include <gtest/gtest.h>

#include <optional>

#include "platform/web/web_keys.h"
#include "runtime/keyboard.h"
#include "tests/test_support.h"

namespace {

Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

constexpr WebModifiers kNone{};
constexpr WebModifiers kShift{true, false, false, false};
constexpr WebModifiers kCtrl{false, true, false, false};
constexpr WebModifiers kAlt{false, false, true, false};
constexpr WebModifiers kMeta{false, false, false, true};

// The text poll_key gives for one key-down, or nullopt when it leaves no queue entry.
std::optional<Text> text_of(std::string_view code, std::string_view key, WebModifiers modifiers) {
    return queued_text(web_key_input(code, key, modifiers));
}

TEST(WebKeys, PhysicalKeysGiveTheirPcScanCodes) {
    // PC set-1 make codes (0xB7 and 0xC5 for Print Screen and Pause, which have none of their own).
    const struct {
        const char* code;
        uint8_t scan;
    } cases[] = {
        {"Escape", 1},         {"Digit1", 2},        {"Digit0", 11},      {"Equal", 13},
        {"Backspace", 14},     {"Tab", 15},          {"KeyQ", 16},        {"KeyP", 25},
        {"Enter", 28},         {"NumpadEnter", 28},  {"ControlLeft", 29}, {"ControlRight", 29},
        {"KeyA", 30},          {"Quote", 40},        {"Backquote", 41},   {"ShiftLeft", 42},
        {"Backslash", 43},     {"KeyZ", 44},         {"KeyC", 46},        {"KeyM", 50},
        {"Slash", 53},         {"NumpadDivide", 53}, {"ShiftRight", 54},  {"AltLeft", 56},
        {"AltRight", 56},      {"Space", 57},        {"CapsLock", 58},    {"F1", 59},
        {"F10", 68},           {"NumLock", 69},      {"ScrollLock", 70},  {"Home", 71},
        {"Numpad7", 71},       {"ArrowUp", 72},      {"PageUp", 73},      {"NumpadSubtract", 74},
        {"ArrowLeft", 75},     {"Numpad4", 75},      {"Numpad5", 76},     {"ArrowRight", 77},
        {"NumpadAdd", 78},     {"End", 79},          {"ArrowDown", 80},   {"PageDown", 81},
        {"Insert", 82},        {"Numpad0", 82},      {"Delete", 83},      {"NumpadDecimal", 83},
        {"IntlBackslash", 86}, {"F11", 87},          {"F12", 88},         {"Pause", 0xC5},
        {"PrintScreen", 0xB7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_of(web_scan_code(c.code)), c.scan) << c.code;
}

TEST(WebKeys, KeysThePcLacksHaveNoScanCode) {
    for (const char* code : {"MetaLeft", "MetaRight", "ContextMenu", "F13", "IntlRo",
                             "AudioVolumeUp", "Unidentified", "", "keyc", "KeyC "})
        EXPECT_EQ(web_scan_code(code), ScanCode::none) << code;
}

TEST(WebKeys, OnePrintableCharacterIsTyped) {
    EXPECT_EQ(web_typed_char(" "), ' ');
    EXPECT_EQ(web_typed_char("c"), 'c');
    EXPECT_EQ(web_typed_char("C"), 'C');
    EXPECT_EQ(web_typed_char("~"), '~');
    EXPECT_EQ(web_typed_char("\xC3\xA9"), 0x82);      // é
    EXPECT_EQ(web_typed_char("\xC3\x87"), 0x80);      // Ç, the first of the upper half
    EXPECT_EQ(web_typed_char("\xC2\xA3"), 0x9C);      // £
    EXPECT_EQ(web_typed_char("\xC3\x9F"), 0xE1);      // ß
    EXPECT_EQ(web_typed_char("\xC2\xA0"), 0xFF);      // no-break space, the last one
    EXPECT_EQ(web_typed_char("\xE2\x96\x91"), 0xB0);  // ░, a three-byte character
}

TEST(WebKeys, NamedKeysAndOtherTextsTypeNothing) {
    for (const char* key : {"Enter", "Escape", "Tab", "Backspace", "ArrowLeft", "Shift", "Dead",
                            "Unidentified", "", "ab", "\x7F", "\x1B", "\n"})
        EXPECT_EQ(web_typed_char(key), 0) << key;
    EXPECT_EQ(web_typed_char("\xE2\x82\xAC"), 0);      // €, not in code page 437
    EXPECT_EQ(web_typed_char("\xF0\x9F\x98\x80"), 0);  // an emoji
    EXPECT_EQ(web_typed_char("\xC3"), 0);              // a cut-off sequence
    EXPECT_EQ(web_typed_char("\xA9"), 0);              // a stray continuation byte
    EXPECT_EQ(web_typed_char("e\xCC\x81"), 0);         // e and a combining accent: two
    EXPECT_EQ(web_typed_char("\xE0\x83\xA9"), 0);      // é in an overlong form
    EXPECT_EQ(web_typed_char("\xE2\x98\xBA"), 0);      // the face that pictures character 1
}

TEST(WebKeys, ModifierFlagsBecomeModifierBits) {
    const KeyInput plain = web_key_input("KeyC", "c", kNone);
    EXPECT_EQ(plain.scan_code, ScanCode::c);
    EXPECT_EQ(plain.modifiers, 0);
    EXPECT_EQ(plain.typed, 'c');
    const KeyInput all = web_key_input("KeyC", "C", {true, true, true, true});
    EXPECT_EQ(all.modifiers, kModShift | kModCtrl | kModAlt);
    EXPECT_EQ(all.typed, 'C');
    EXPECT_EQ(web_key_input("KeyC", "c", kMeta).modifiers, 0);  // the PC has no Meta key
}

TEST(WebKeys, GameKeysReadAsThePcGivesThem) {
    EXPECT_EQ(text_of("Space", " ", kNone), " ");
    EXPECT_EQ(text_of("KeyC", "c", kNone), "c");
    EXPECT_EQ(text_of("KeyC", "C", kShift), "C");
    EXPECT_EQ(text_of("ArrowLeft", "ArrowLeft", kNone), two('K'));
    EXPECT_EQ(text_of("ArrowRight", "ArrowRight", kNone), two('M'));
    EXPECT_EQ(text_of("Numpad6", "ArrowRight", kNone), two('M'));  // Num Lock off
    EXPECT_EQ(text_of("Numpad6", "6", kNone), "6");                // Num Lock on
    EXPECT_EQ(text_of("Enter", "Enter", kNone), "\r");
    EXPECT_EQ(text_of("F1", "F1", kNone), two(';'));
    EXPECT_EQ(text_of("KeyX", "x", kAlt), two(45));
    EXPECT_EQ(text_of("KeyC", "c", kCtrl), "\x03");
    EXPECT_EQ(text_of("Enter", "Enter", kAlt), "");
    // A French layout's A key (where the US Q is) types "a" and is still the physical key 16.
    EXPECT_EQ(text_of("KeyQ", "a", kNone), "a");
    EXPECT_EQ(text_of("ShiftLeft", "Shift", kShift), std::nullopt);
    EXPECT_EQ(text_of("MetaLeft", "Meta", kMeta), std::nullopt);
}

}  // namespace
