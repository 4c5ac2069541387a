// Key translation of the Win32 backend. Windows reports the keyboard's set-1 make code of each
// key-down in lParam, and the E0 prefix of the grey keys as the extended flag, so the make codes
// are mostly taken as they are; only the keys whose codes Windows reports differently (Num Lock,
// Pause, Ctrl+Break, Print Screen) are told apart by their virtual key.
#include "platform/win32/win32_keys.h"

#include <array>

#include "runtime/cp437.h"

namespace {

// The make codes of runtime/scan_codes.h that a key without the E0 prefix reports.
constexpr std::array<bool, 256> make_plain_table() {
    std::array<bool, 256> table{};
    for (int code = code_of(ScanCode::escape); code <= code_of(ScanCode::delete_key); ++code)
        table[static_cast<size_t>(code)] = true;
    for (ScanCode scan : {ScanCode::iso_backslash, ScanCode::f11, ScanCode::f12})
        table[code_of(scan)] = true;
    return table;
}
constexpr std::array<bool, 256> kPlainCode = make_plain_table();

// Keys with the E0 prefix: the grey keys share their keypad twin's code.
struct ExtendedPair {
    uint8_t make = 0;
    ScanCode pc = ScanCode::none;
};
constexpr ExtendedPair kExtendedPairs[] = {
    {0x1C, ScanCode::enter},         // keypad Enter
    {0x1D, ScanCode::ctrl},          // right Ctrl
    {0x35, ScanCode::slash},         // keypad /
    {0x37, ScanCode::print_screen},  // Print Screen
    {0x38, ScanCode::alt},           // right Alt (AltGr)
    {0x47, ScanCode::home},         {0x48, ScanCode::up},        {0x49, ScanCode::page_up},
    {0x4B, ScanCode::left},         {0x4D, ScanCode::right},     {0x4F, ScanCode::end},
    {0x50, ScanCode::down},         {0x51, ScanCode::page_down}, {0x52, ScanCode::insert},
    {0x53, ScanCode::delete_key},
};

constexpr uint8_t kFirstControlLetter = 1;  // Ctrl+A
constexpr uint8_t kLastControlLetter = 26;  // Ctrl+Z

}  // namespace

int repeat_count(uint32_t key_data) {
    return static_cast<int>(key_data & 0xFFFFu);
}

uint8_t scan_of(uint32_t key_data) {
    return static_cast<uint8_t>(key_data >> 16);
}

bool is_extended(uint32_t key_data) {
    return (key_data >> 24 & 1u) != 0;
}

bool was_down_before(uint32_t key_data) {
    return (key_data >> 30 & 1u) != 0;
}

ScanCode win32_scan_code(uint16_t virtual_key, uint32_t key_data) {
    // Num Lock comes with the E0 flag and Pause without it, both as make code 0x45; Ctrl+Break
    // (Ctrl+Pause) as E0 0x46; Print Screen's code varies with Alt. The PC names them apart.
    switch (static_cast<VirtualKey>(virtual_key)) {
        case VirtualKey::num_lock:
            return ScanCode::num_lock;
        case VirtualKey::pause:
        case VirtualKey::cancel:
            return ScanCode::pause;
        case VirtualKey::print_screen:
            return ScanCode::print_screen;
        default:
            break;
    }
    const uint8_t make = scan_of(key_data);
    if (is_extended(key_data)) {
        for (const ExtendedPair& pair : kExtendedPairs)
            if (pair.make == make) return pair.pc;
        return ScanCode::none;
    }
    return kPlainCode[make] ? static_cast<ScanCode>(make) : ScanCode::none;
}

uint8_t win32_typed_char(const Win32KeyDown& key) {
    const char16_t c = key.typed;
    const bool letter_key = key.virtual_key >= static_cast<uint16_t>(VirtualKey::letter_a) &&
                            key.virtual_key <= static_cast<uint16_t>(VirtualKey::letter_z);
    if (key.modifiers.ctrl && letter_key && c >= kFirstControlLetter && c <= kLastControlLetter)
        return static_cast<uint8_t>('a' + (c - kFirstControlLetter));
    return cp437_typed_char(c);  // half of a surrogate pair is no character: none
}

KeyInput win32_key_input(const Win32KeyDown& key) {
    return {win32_scan_code(key.virtual_key, key.key_data), modifier_bits(key.modifiers),
            win32_typed_char(key)};
}

bool toggles_fullscreen(const Win32KeyDown& key) {
    return key.virtual_key == static_cast<uint16_t>(VirtualKey::enter) && key.modifiers.alt &&
           !was_down_before(key.key_data);
}
