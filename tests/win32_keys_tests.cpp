// The Win32 backend's key translation: key-down messages as Windows reports them (virtual key,
// lParam with the make code and the extended flag, the character message that followed),
// through the runtime's translation to the texts the game reads.
#include <gtest/gtest.h>

#include <optional>

#include "platform/win32/win32_keys.h"
#include "runtime/keyboard.h"
#include "tests/test_support.h"

namespace {

// Windows' virtual keys of the cases below.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
                   kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
                   kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
                   kVkDown = 0x28, kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E,
                   kVkLwin = 0x5B, kVkApps = 0x5D, kVkNumpad0 = 0x60, kVkNumpad6 = 0x66,
                   kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E,
                   kVkDivide = 0x6F, kVkF1 = 0x70, kVkF10 = 0x79, kVkF11 = 0x7A, kVkF12 = 0x7B,
                   kVkNumLock = 0x90, kVkScroll = 0x91, kVkOem1 = 0xBA, kVkOem102 = 0xE2,
                   kVkCancel = 0x03, kVkVolumeUp = 0xAF;

constexpr bool kExtended = true;
constexpr bool kRepeat = true;

// lParam of a key-down: one key-down, the make code, the extended flag, auto-repeat.
uint32_t key_data(uint8_t make, bool extended = false, bool repeat = false, int count = 1) {
    return static_cast<uint32_t>(count) | static_cast<uint32_t>(make) << 16 |
           (extended ? 1u << 24 : 0u) | (repeat ? 1u << 30 : 0u);
}

constexpr Win32Modifiers kNone{};
constexpr Win32Modifiers kShift{true, false, false};
constexpr Win32Modifiers kCtrl{false, true, false};
constexpr Win32Modifiers kAlt{false, false, true};

Win32KeyDown key(uint16_t vk, uint32_t data, char16_t typed = 0, Win32Modifiers mods = kNone) {
    return {vk, data, mods, typed};
}

// The text poll_key gives for one key-down, or nullopt when it leaves no queue entry.
std::optional<Text> text_of(const Win32KeyDown& down) {
    return queued_text(win32_key_input(down));
}

Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

TEST(Win32Keys, MakeCodesGiveTheirPcScanCodes) {
    const struct {
        uint16_t vk;
        uint32_t data;
        ScanCode scan;
    } cases[] = {
        {kVkEscape, key_data(0x01), ScanCode::escape},
        {'1', key_data(0x02), ScanCode::digit_1},
        {'0', key_data(0x0B), ScanCode::digit_0},
        {kVkBack, key_data(0x0E), ScanCode::backspace},
        {kVkTab, key_data(0x0F), ScanCode::tab},
        {'Q', key_data(0x10), ScanCode::q},
        {kVkReturn, key_data(0x1C), ScanCode::enter},
        {kVkReturn, key_data(0x1C, kExtended), ScanCode::enter},  // keypad Enter
        {kVkControl, key_data(0x1D), ScanCode::ctrl},
        {kVkControl, key_data(0x1D, kExtended), ScanCode::ctrl},  // right Ctrl
        {'A', key_data(0x1E), ScanCode::a},
        {kVkShift, key_data(0x2A), ScanCode::left_shift},
        {kVkShift, key_data(0x36), ScanCode::right_shift},
        {'C', key_data(0x2E), ScanCode::c},
        {kVkOem1, key_data(0x27), ScanCode::semicolon},
        {kVkDivide, key_data(0x35, kExtended), ScanCode::slash},
        {kVkMultiply, key_data(0x37), ScanCode::keypad_multiply},
        {kVkMenu, key_data(0x38), ScanCode::alt},
        {kVkMenu, key_data(0x38, kExtended), ScanCode::alt},  // AltGr
        {kVkSpace, key_data(0x39), ScanCode::space},
        {kVkCapital, key_data(0x3A), ScanCode::caps_lock},
        {kVkF1, key_data(0x3B), ScanCode::f1},
        {kVkF10, key_data(0x44), ScanCode::f10},
        {kVkNumLock, key_data(0x45, kExtended), ScanCode::num_lock},
        {kVkPause, key_data(0x45), ScanCode::pause},
        {kVkCancel, key_data(0x46, kExtended), ScanCode::pause},  // Ctrl+Break
        {kVkScroll, key_data(0x46), ScanCode::scroll_lock},
        {kVkHome, key_data(0x47), ScanCode::home},  // keypad 7, Num Lock off
        {kVkHome, key_data(0x47, kExtended), ScanCode::home},
        {kVkUp, key_data(0x48, kExtended), ScanCode::up},
        {kVkPrior, key_data(0x49, kExtended), ScanCode::page_up},
        {kVkSubtract, key_data(0x4A), ScanCode::keypad_minus},
        {kVkLeft, key_data(0x4B, kExtended), ScanCode::left},
        {kVkLeft, key_data(0x4B), ScanCode::left},  // keypad 4
        {kVkNumpad6, key_data(0x4D), ScanCode::right},
        {kVkRight, key_data(0x4D, kExtended), ScanCode::right},
        {kVkAdd, key_data(0x4E), ScanCode::keypad_plus},
        {kVkEnd, key_data(0x4F, kExtended), ScanCode::end},
        {kVkDown, key_data(0x50, kExtended), ScanCode::down},
        {kVkNext, key_data(0x51, kExtended), ScanCode::page_down},
        {kVkInsert, key_data(0x52, kExtended), ScanCode::insert},
        {kVkNumpad0, key_data(0x52), ScanCode::insert},
        {kVkDelete, key_data(0x53, kExtended), ScanCode::delete_key},
        {kVkDecimal, key_data(0x53), ScanCode::delete_key},
        {kVkOem102, key_data(0x56), ScanCode::iso_backslash},
        {kVkF11, key_data(0x57), ScanCode::f11},
        {kVkF12, key_data(0x58), ScanCode::f12},
        {kVkSnapshot, key_data(0x37, kExtended), ScanCode::print_screen},
        {kVkSnapshot, key_data(0x54), ScanCode::print_screen},  // Alt+Print Screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32_scan_code(c.vk, c.data), c.scan)
            << "vk " << c.vk << " make " << int(scan_of(c.data)) << " e0 " << is_extended(c.data);
}

TEST(Win32Keys, KeysThePcLacksHaveNoScanCode) {
    EXPECT_EQ(win32_scan_code(kVkLwin, key_data(0x5B, kExtended)), ScanCode::none);
    EXPECT_EQ(win32_scan_code(kVkApps, key_data(0x5D, kExtended)), ScanCode::none);
    EXPECT_EQ(win32_scan_code(kVkVolumeUp, key_data(0x30, kExtended)), ScanCode::none);
    EXPECT_EQ(win32_scan_code('A', key_data(0x00)), ScanCode::none);  // no make code given
    EXPECT_EQ(win32_scan_code(0, key_data(0x54)), ScanCode::none);    // between Del and F11
    EXPECT_EQ(win32_scan_code(0, key_data(0x59)), ScanCode::none);    // past F12
    EXPECT_EQ(win32_scan_code(0, key_data(0x1E, kExtended)), ScanCode::none);
}

TEST(Win32Keys, TheKeyDataFieldsAreRead) {
    const uint32_t data = key_data(0x39, kExtended, kRepeat, 3) | 1u << 29;  // Alt context bit
    EXPECT_EQ(repeat_count(data), 3);
    EXPECT_EQ(scan_of(data), 0x39);
    EXPECT_TRUE(is_extended(data));
    EXPECT_TRUE(was_down_before(data));
    EXPECT_FALSE(was_down_before(key_data(0x39)));
    EXPECT_FALSE(is_extended(key_data(0x39)));
}

TEST(Win32Keys, CharacterMessagesGiveTheTypedCharacter) {
    const struct {
        char16_t typed;
        uint8_t pc;
    } cases[] = {
        {u' ', ' '},       {u'c', 'c'},
        {u'C', 'C'},       {u'~', '~'},
        {u'\u00E9', 0x82}, {u'\u00C7', 0x80},
        {u'\u00A3', 0x9C}, {u'\u00DF', 0xE1},
        {u'\u00A0', 0xFF}, {u'\u2591', 0xB0},
        {u'\r', 0},        {u'\b', 0},
        {u'\t', 0},        {u'\x1B', 0},
        {u'\x7F', 0},      {u'\x85', 0},
        {u'\u20AC', 0},    {u'\u263A', 0},  // the face that pictures character 1
        {u'\xD83D', 0},    {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32_typed_char(key('X', key_data(0x2D), c.typed)), c.pc)
            << "U+" << std::hex << int(c.typed);
}

TEST(Win32Keys, CtrlWithALetterTypesTheLayoutsLetter) {
    // Windows gives Ctrl+C as control character 3; on a French layout the A key, where the US
    // Q is, gives 1.
    EXPECT_EQ(win32_typed_char(key('C', key_data(0x2E), 0x03, kCtrl)), 'c');
    EXPECT_EQ(win32_typed_char(key('A', key_data(0x10), 0x01, kCtrl)), 'a');
    EXPECT_EQ(text_of(key('A', key_data(0x10), 0x01, kCtrl)), "\x01");
    // Ctrl+Enter's line feed is not a letter; without Ctrl a control character types nothing.
    EXPECT_EQ(win32_typed_char(key(kVkReturn, key_data(0x1C), 0x0A, kCtrl)), 0);
    EXPECT_EQ(win32_typed_char(key('C', key_data(0x2E), 0x03, kNone)), 0);
}

TEST(Win32Keys, ModifiersBecomeModifierBits) {
    const KeyInput plain = win32_key_input(key('C', key_data(0x2E), u'c'));
    EXPECT_EQ(plain.scan_code, ScanCode::c);
    EXPECT_EQ(plain.modifiers, 0);
    EXPECT_EQ(plain.typed, 'c');
    const KeyInput all = win32_key_input(key('C', key_data(0x2E), u'C', {true, true, true}));
    EXPECT_EQ(all.modifiers, kModShift | kModCtrl | kModAlt);
}

TEST(Win32Keys, GameKeysReadAsThePcGivesThem) {
    EXPECT_EQ(text_of(key(kVkSpace, key_data(0x39), u' ')), " ");
    EXPECT_EQ(text_of(key(kVkSpace, key_data(0x39, false, kRepeat), u' ')), " ");  // held
    EXPECT_EQ(text_of(key('C', key_data(0x2E), u'c')), "c");
    EXPECT_EQ(text_of(key('C', key_data(0x2E), u'C', kShift)), "C");
    EXPECT_EQ(text_of(key(kVkLeft, key_data(0x4B, kExtended))), two('K'));
    EXPECT_EQ(text_of(key(kVkRight, key_data(0x4D, kExtended))), two('M'));
    EXPECT_EQ(text_of(key(kVkRight, key_data(0x4D))), two('M'));     // keypad, Num Lock off
    EXPECT_EQ(text_of(key(kVkNumpad6, key_data(0x4D), u'6')), "6");  // Num Lock on
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C), u'\r')), "\r");
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C, kExtended), u'\r')), "\r");
    EXPECT_EQ(text_of(key(kVkF1, key_data(0x3B))), two(';'));
    EXPECT_EQ(text_of(key('X', key_data(0x2D), u'x', kAlt)), two(45));  // WM_SYSCHAR 'x'
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C), u'\r', kAlt)), "");
    EXPECT_EQ(text_of(key('Q', key_data(0x10), u'a')), "a");  // French layout: physical 16
    EXPECT_EQ(text_of(key(kVkShift, key_data(0x2A), 0, kShift)), std::nullopt);
    EXPECT_EQ(text_of(key(kVkCancel, key_data(0x46, kExtended), 0, kCtrl)), std::nullopt);
    EXPECT_EQ(text_of(key(kVkLwin, key_data(0x5B, kExtended))), std::nullopt);
}

TEST(Win32Keys, AltEnterTogglesFullScreenOncePerPress) {
    EXPECT_TRUE(toggles_fullscreen(key(kVkReturn, key_data(0x1C), u'\r', kAlt)));
    EXPECT_TRUE(toggles_fullscreen(key(kVkReturn, key_data(0x1C, kExtended), u'\r', kAlt)));
    EXPECT_FALSE(toggles_fullscreen(key(kVkReturn, key_data(0x1C, false, kRepeat), u'\r', kAlt)));
    EXPECT_FALSE(toggles_fullscreen(key(kVkReturn, key_data(0x1C), u'\r')));
    EXPECT_FALSE(toggles_fullscreen(key(kVkSpace, key_data(0x39), u' ', kAlt)));
}

}  // namespace
