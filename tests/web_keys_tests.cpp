// The browser backend's key translation: KeyboardEvent.code and .key as Chromium and Firefox
// report them, through the runtime's translation to the texts the game reads.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/web_keys.h"
#include "runtime/keyboard.h"
#include "tests/pc_keyboard.h"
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

// KeyboardEvent.code of a key of the PC keyboard, by its cap (tests/pc_keyboard.h): the names
// of the UI Events standard, which names a key by its place on a US keyboard.
std::string web_code_of(std::string_view cap) {
    const std::pair<std::string_view, std::string_view> kNames[] = {
        {"-", "Minus"},
        {"=", "Equal"},
        {"[", "BracketLeft"},
        {"]", "BracketRight"},
        {";", "Semicolon"},
        {"'", "Quote"},
        {"`", "Backquote"},
        {"\\", "Backslash"},
        {",", "Comma"},
        {".", "Period"},
        {"/", "Slash"},
        {"Keypad -", "NumpadSubtract"},
        {"Keypad +", "NumpadAdd"},
        {"Keypad .", "NumpadDecimal"},
        {"Keypad *", "NumpadMultiply"},
        {"Keypad /", "NumpadDivide"},
        {"Keypad Enter", "NumpadEnter"},
        {"Up", "ArrowUp"},
        {"Down", "ArrowDown"},
        {"Left", "ArrowLeft"},
        {"Right", "ArrowRight"},
        {"Esc", "Escape"},
        {"Ctrl", "ControlLeft"},
        {"Right Ctrl", "ControlRight"},
        {"Alt", "AltLeft"},
        {"Right Alt", "AltRight"},
        {"Left Shift", "ShiftLeft"},
        {"Right Shift", "ShiftRight"},
        {"Caps Lock", "CapsLock"},
        {"Num Lock", "NumLock"},
        {"Scroll Lock", "ScrollLock"},
        {"Print Screen", "PrintScreen"},
        {"ISO \\", "IntlBackslash"},
    };
    for (const auto& [pc, web] : kNames)
        if (cap == pc) return std::string(web);
    std::string code;
    if (cap.size() == 1 && cap[0] >= 'a' && cap[0] <= 'z') {
        code = "Key";
        code += static_cast<char>(cap[0] - 'a' + 'A');
    } else if (cap.size() == 1 && cap[0] >= '0' && cap[0] <= '9') {
        code = "Digit";
        code += cap[0];
    } else if (cap.size() == 8 && cap.starts_with("Keypad ")) {
        code = "Numpad";
        code += cap[7];
    } else {
        code = cap;  // Backspace, Tab, Enter, Space, F1, Home, PageUp, Insert, Delete, ...
    }
    return code;
}

// Every physical key of the PC keyboard, by its KeyboardEvent.code, with its make code.
std::vector<std::pair<std::string, uint8_t>> pc_keys() {
    std::vector<std::pair<std::string, uint8_t>> keys;
    for (const pc_keyboard::Key& key : pc_keyboard::every_key())
        keys.emplace_back(web_code_of(key.cap), key.code);
    return keys;
}

TEST(WebKeys, PhysicalKeysGiveTheirPcScanCodes) {
    const std::vector<std::pair<std::string, uint8_t>> keys = pc_keys();
    std::set<std::string> codes;
    for (const auto& [code, pc] : keys) {
        EXPECT_TRUE(codes.insert(code).second) << code << " names two keys";
        EXPECT_EQ(code_of(web_scan_code(code)), pc) << code;
    }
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
