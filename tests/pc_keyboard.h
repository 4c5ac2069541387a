// The PC keyboard written down as facts, so that the backends' key translations are checked
// against the keyboard itself rather than against a copy of their own tables: the keys of the
// enhanced keyboard by their set-1 make codes, and what a US layout prints on them.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pc_keyboard {

// A row of the main block as a US layout prints it, without and with Shift; the make codes run
// in order along each row.
struct KeyRow {
    uint8_t first_code = 0;
    std::string_view plain;
    std::string_view shifted;
};
inline constexpr KeyRow kMainRows[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// The keypad from its top left, row by row, its codes in order; the grey key of the enhanced
// keyboard that sends the same code after E0 (none beside -, 5 and +).
struct KeypadKey {
    char cap = 0;
    std::string_view grey;
};
inline constexpr uint8_t kKeypadFirstCode = 71;
inline constexpr KeypadKey kKeypad[] = {
    {'7', "Home"},     {'8', "Up"},     {'9', "PageUp"}, {'-', ""},    {'4', "Left"},
    {'5', ""},         {'6', "Right"},  {'+', ""},       {'1', "End"}, {'2', "Down"},
    {'3', "PageDown"}, {'0', "Insert"}, {'.', "Delete"},
};

// F1 to F10 in order from 59; F11 and F12, added by the enhanced keyboard, at 87 and 88.
inline constexpr uint8_t kF1Code = 59;
inline constexpr uint8_t kF11Code = 87;

// The keys outside the rows above, by their caps.
struct NamedKey {
    std::string_view cap;
    uint8_t code = 0;
};
inline constexpr NamedKey kOtherKeys[] = {
    {"Esc", 1},         {"Backspace", 14},   {"Tab", 15},         {"Enter", 28},  {"Ctrl", 29},
    {"Left Shift", 42}, {"Right Shift", 54}, {"Keypad *", 55},    {"Alt", 56},    {"Space", 57},
    {"Caps Lock", 58},  {"Num Lock", 69},    {"Scroll Lock", 70}, {"ISO \\", 86},
};

// Keys of the enhanced keyboard that send another key's code after E0.
struct TwinKey {
    std::string_view cap;
    std::string_view twin;  // the key whose code it sends
};
inline constexpr TwinKey kTwinKeys[] = {
    {"Right Ctrl", "Ctrl"},
    {"Right Alt", "Alt"},
    {"Keypad Enter", "Enter"},
    {"Keypad /", "/"},
};

// Print Screen and Pause have no make code of their own; the game names them by these.
inline constexpr uint8_t kPrintScreenCode = 0xB7;
inline constexpr uint8_t kPauseCode = 0xC5;

// A key of the keyboard by its cap, with the code it sends; E0 before it for a grey key or a
// right-hand twin.
struct Key {
    std::string cap;
    uint8_t code = 0;
    bool after_e0 = false;
};

// Every key above, once each.
inline std::vector<Key> every_key() {
    std::vector<Key> keys;
    for (const KeyRow& row : kMainRows)
        for (size_t i = 0; i < row.plain.size(); ++i)
            keys.push_back(
                {std::string(row.plain.substr(i, 1)), static_cast<uint8_t>(row.first_code + i)});
    for (size_t i = 0; i < std::size(kKeypad); ++i) {
        const auto code = static_cast<uint8_t>(kKeypadFirstCode + i);
        std::string cap = "Keypad ";
        cap += kKeypad[i].cap;
        keys.push_back({cap, code});
        if (!kKeypad[i].grey.empty()) keys.push_back({std::string(kKeypad[i].grey), code, true});
    }
    for (int n = 1; n <= 12; ++n) {
        std::string cap = "F";
        cap += std::to_string(n);
        keys.push_back({cap, static_cast<uint8_t>(n <= 10 ? kF1Code + n - 1 : kF11Code + n - 11)});
    }
    for (const NamedKey& key : kOtherKeys)
        keys.push_back({std::string(key.cap), key.code});
    const std::vector<Key> untwinned = keys;
    for (const TwinKey& twin : kTwinKeys)
        for (const Key& key : untwinned)
            if (key.cap == twin.twin) keys.push_back({std::string(twin.cap), key.code, true});
    keys.push_back({"Print Screen", kPrintScreenCode});
    keys.push_back({"Pause", kPauseCode});
    return keys;
}

}  // namespace pc_keyboard
