// The Win32 backend's key translation: key-down messages as Windows reports them (virtual key,
// lParam with the make code and the extended flag, the character message that followed),
// through the runtime's translation to the texts the game reads.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/win32/win32_keys.h"
#include "runtime/keyboard.h"
#include "tests/pc_keyboard.h"
#include "tests/test_support.h"

namespace {

// Windows' virtual keys of the cases below.
constexpr uint16_t kVkCancel = 0x03, kVkReturn = 0x0D, kVkShift = 0x10, kVkPause = 0x13,
                   kVkSpace = 0x20, kVkLeft = 0x25, kVkRight = 0x27, kVkSnapshot = 0x2C,
                   kVkLwin = 0x5B, kVkApps = 0x5D, kVkNumpad6 = 0x66, kVkF1 = 0x70,
                   kVkNumLock = 0x90, kVkScroll = 0x91, kVkVolumeUp = 0xAF, kVkOem1 = 0xBA,
                   kVkOem102 = 0xE2;

// Both names stand in for bare bools in calls to key_data, where position decides the meaning: the
// extended flag comes second and the repeat flag third. A repeat of a plain key therefore has to
// spell out false first, as in key_data(0x39, false, kRepeat).
constexpr bool kExtended = true;
constexpr bool kRepeat = true;

// lParam of a key-down: one key-down, the make code, the extended flag, auto-repeat.
uint32_t key_data(uint8_t make, bool extended = false, bool repeat = false, int count = 1) {
    // The count fills bits 0 to 15, the make code 16 to 23, the extended flag is bit 24 and the
    // was-down flag bit 30. Keypad Enter, key_data(0x1C, kExtended), comes to 0x011C0001. A count
    // above 65535 would spill into the make code.
    return static_cast<uint32_t>(count) | static_cast<uint32_t>(make) << 16 |
           (extended ? 1u << 24 : 0u) | (repeat ? 1u << 30 : 0u);
}

// The fields are positional: Shift, Ctrl, Alt.
constexpr Win32Modifiers kNone{};
constexpr Win32Modifiers kShift{true, false, false};
constexpr Win32Modifiers kCtrl{false, true, false};
constexpr Win32Modifiers kAlt{false, false, true};

// The typed character comes before the modifiers here but after them in the struct, so that most
// calls can leave the modifiers out. A typed value of 0 stands for a key-down that no character
// message followed.
Win32KeyDown key(uint16_t vk, uint32_t data, char16_t typed = 0, Win32Modifiers mods = kNone) {
    return {vk, data, mods, typed};
}

// The text poll_key gives for one key-down, or nullopt when it leaves no queue entry.
std::optional<Text> text_of(const Win32KeyDown& down) {
    // Both stages run here, the Win32 translation and then the runtime's, so a wrong result can
    // come from either. An empty text and nullopt differ: the first is an entry in the queue, the
    // second is no entry.
    return queued_text(win32_key_input(down));
}

// Built from a list of chars because a literal that starts with NUL would be read as an empty
// string. The argument is often written as the character with the same number: 'K' is 75, or 0x4B,
// the make code of the left arrow.
Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

// The make codes of the PC keyboard (tests/pc_keyboard.h) that a key sends without E0, or with
// it (the enhanced keyboard's grey keys and right-hand twins).
std::set<uint8_t> pc_make_codes(bool after_e0) {
    std::set<uint8_t> codes;
    for (const pc_keyboard::Key& key : pc_keyboard::every_key())
        if (key.after_e0 == after_e0 && key.code < 0x80) codes.insert(key.code);
    return codes;
}

// Windows reports the keyboard's make code: a key without E0 is the PC key of that code; a
// grey key or a right-hand twin with E0 is the key whose code it sends.
TEST(Win32Keys, MakeCodesGiveTheirPcScanCodes) {
    const std::set<uint8_t> plain = pc_make_codes(false);
    const std::set<uint8_t> extended = pc_make_codes(true);
    for (int make = 0; make < 256; ++make) {
        const auto code = static_cast<uint8_t>(make);
        const ScanCode wanted = plain.count(code) ? static_cast<ScanCode>(code) : ScanCode::none;
        EXPECT_EQ(win32_scan_code(0, key_data(code)), wanted) << "make " << make;
        if (code == 0x37) continue;  // E0 0x37 is Print Screen, below
        const ScanCode twin = extended.count(code) ? static_cast<ScanCode>(code) : ScanCode::none;
        EXPECT_EQ(win32_scan_code(0, key_data(code, kExtended)), twin) << "make E0 " << make;
    }
    // The keys that Windows reports otherwise are told apart by their virtual key.
    const struct {
        uint16_t vk;
        uint32_t data;
        ScanCode scan;
    } cases[] = {
        {kVkNumLock, key_data(0x45, kExtended), ScanCode::num_lock},
        {kVkPause, key_data(0x45), ScanCode::pause},
        {kVkCancel, key_data(0x46, kExtended), ScanCode::pause},  // Ctrl+Break
        {kVkScroll, key_data(0x46), ScanCode::scroll_lock},
        {kVkSnapshot, key_data(0x37, kExtended), ScanCode::print_screen},
        {kVkSnapshot, key_data(0x54), ScanCode::print_screen},  // Alt+Print Screen
        // Keys as Windows names them: the virtual key does not change the make code's key.
        {'Q', key_data(0x10), ScanCode::q},
        {kVkOem1, key_data(0x27), ScanCode::semicolon},
        {kVkNumpad6, key_data(0x4D), ScanCode::right},
        {kVkRight, key_data(0x4D, kExtended), ScanCode::right},
        {kVkOem102, key_data(0x56), ScanCode::iso_backslash},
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
}

TEST(Win32Keys, TheKeyDataFieldsAreRead) {
    // Neighbouring fields are filled together, giving 0x61390003, so a mask that is too wide or a
    // wrong shift shows up. Bit 29 belongs to none of the fields read below and must not leak into
    // them.
    const uint32_t data = key_data(0x39, kExtended, kRepeat, 3) | 1u << 29;  // Alt context bit
    EXPECT_EQ(repeat_count(data), 3);
    EXPECT_EQ(scan_of(data), 0x39);
    EXPECT_TRUE(is_extended(data));
    EXPECT_TRUE(was_down_before(data));
    // The same make code with both flags clear, so a reader that returned true for any key-down
    // would fail.
    EXPECT_FALSE(was_down_before(key_data(0x39)));
    EXPECT_FALSE(is_extended(key_data(0x39)));
}

TEST(Win32Keys, CharacterMessagesGiveTheTypedCharacter) {
    const struct {
        char16_t typed;
        uint8_t pc;
    } cases[] = {
        {u' ', ' '},
        {u'c', 'c'},
        {u'C', 'C'},
        {u'~', '~'},
        {u'\u00E9', 0x82},
        {u'\u00C7', 0x80},
        {u'\u00A3', 0x9C},
        {u'\u00DF', 0xE1},
        {u'\u00A0', 0xFF},
        {u'\u2591', 0xB0},
        {u'\r', 0},
        {u'\b', 0},
        {u'\t', 0},
        {u'\x1B', 0},
        {u'\x7F', 0},
        {u'\x85', 0},
        {u'\u20AC', 0},
        {u'\xD83D', 0},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32_typed_char(key('X', key_data(0x2D), c.typed)), c.pc)
            << "U+" << std::hex << int(c.typed);
    // The face that pictures character 1 would queue a control code: it types nothing.
    EXPECT_EQ(win32_typed_char(key('X', key_data(0x2D), u'\u263A')), 0);
}

TEST(Win32Keys, CtrlWithALetterTypesTheLayoutsLetter) {
    // Windows gives Ctrl+C as control character 3; on a French layout the A key, where the US
    // Q is, gives 1.
    EXPECT_EQ(win32_typed_char(key('C', key_data(0x2E), 0x03, kCtrl)), 'c');
    EXPECT_EQ(win32_typed_char(key('A', key_data(0x10), 0x01, kCtrl)), 'a');
    // The typed letter, not the physical key, decides the control character: make code 0x10 is Q
    // in the PC's table and would give 0x11.
    EXPECT_EQ(text_of(key('A', key_data(0x10), 0x01, kCtrl)), "\x01");
    // Ctrl+Enter's line feed is not a letter; without Ctrl a control character types nothing.
    EXPECT_EQ(win32_typed_char(key(kVkReturn, key_data(0x1C), 0x0A, kCtrl)), 0);
    // The same message as the first case with only Ctrl taken away.
    EXPECT_EQ(win32_typed_char(key('C', key_data(0x2E), 0x03, kNone)), 0);
}

TEST(Win32Keys, ModifiersBecomeModifierBits) {
    const KeyInput plain = win32_key_input(key('C', key_data(0x2E), u'c'));
    EXPECT_EQ(plain.scan_code, ScanCode::c);
    EXPECT_EQ(plain.modifiers, 0);
    EXPECT_EQ(plain.typed, 'c');
    // Equality with the three bits also rules out any stray bit.
    const KeyInput all = win32_key_input(key('C', key_data(0x2E), u'C', {true, true, true}));
    EXPECT_EQ(all.modifiers, kModShift | kModCtrl | kModAlt);
}

TEST(Win32Keys, GameKeysReadAsThePcGivesThem) {
    EXPECT_EQ(text_of(key(kVkSpace, key_data(0x39), u' ')), " ");
    // Auto-repeat queues the same text as the first press; only the full-screen toggle below tells
    // the two apart.
    EXPECT_EQ(text_of(key(kVkSpace, key_data(0x39, false, kRepeat), u' ')), " ");  // held
    EXPECT_EQ(text_of(key('C', key_data(0x2E), u'c')), "c");
    EXPECT_EQ(text_of(key('C', key_data(0x2E), u'C', kShift)), "C");
    // No character arrives with an arrow key, so the text is NUL and the scan code.
    EXPECT_EQ(text_of(key(kVkLeft, key_data(0x4B, kExtended))), two('K'));
    EXPECT_EQ(text_of(key(kVkRight, key_data(0x4D, kExtended))), two('M'));
    EXPECT_EQ(text_of(key(kVkRight, key_data(0x4D))), two('M'));     // keypad, Num Lock off
    // Same make code as the line above: the character 6 wins over the scan code when there is one.
    EXPECT_EQ(text_of(key(kVkNumpad6, key_data(0x4D), u'6')), "6");  // Num Lock on
    // A carriage return counts as no typed character in the test above, so this text has to come
    // from the scan code.
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C), u'\r')), "\r");
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C, kExtended), u'\r')), "\r");
    EXPECT_EQ(text_of(key(kVkF1, key_data(0x3B))), two(';'));
    // Alt overrides the typed x: the result is NUL and 45, which is X's make code 0x2D.
    EXPECT_EQ(text_of(key('X', key_data(0x2D), u'x', kAlt)), two(45));  // WM_SYSCHAR 'x'
    // An entry with an empty text, unlike the nullopt of the modifier keys below.
    EXPECT_EQ(text_of(key(kVkReturn, key_data(0x1C), u'\r', kAlt)), "");
    EXPECT_EQ(text_of(key('Q', key_data(0x10), u'a')), "a");  // French layout: physical 16
    EXPECT_EQ(text_of(key(kVkShift, key_data(0x2A), 0, kShift)), std::nullopt);
    // Ctrl+Break translates to the Pause scan code, yet nothing is queued for it.
    EXPECT_EQ(text_of(key(kVkCancel, key_data(0x46, kExtended), 0, kCtrl)), std::nullopt);
    EXPECT_EQ(text_of(key(kVkLwin, key_data(0x5B, kExtended))), std::nullopt);
}

TEST(Win32Keys, AltEnterTogglesFullScreenOncePerPress) {
    // The toggle needs Enter, Alt and a key that was up before. Each false case below breaks one
    // of these: a repeat, no Alt, another key. Without the repeat check, holding the keys down
    // would flip the mode over and over.
    EXPECT_TRUE(toggles_fullscreen(key(kVkReturn, key_data(0x1C), u'\r', kAlt)));
    EXPECT_TRUE(toggles_fullscreen(key(kVkReturn, key_data(0x1C, kExtended), u'\r', kAlt)));
    EXPECT_FALSE(toggles_fullscreen(key(kVkReturn, key_data(0x1C, false, kRepeat), u'\r', kAlt)));
    EXPECT_FALSE(toggles_fullscreen(key(kVkReturn, key_data(0x1C), u'\r')));
    EXPECT_FALSE(toggles_fullscreen(key(kVkSpace, key_data(0x39), u' ', kAlt)));
}

}  // namespace
