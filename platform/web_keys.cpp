// Key translation of the browser backend: KeyboardEvent.code names the physical key (layout
// independent), KeyboardEvent.key the character that the user's layout types.
#include "platform/web_keys.h"

#include <array>
#include <optional>

#include "runtime/cp437.h"

namespace {

// One row of the lookup from a browser key name to a make code. Several names may share a make
// code, as Enter and NumpadEnter share 28, so the table can't be read backwards to a single name.
struct CodePair {
    std::string_view code;
    uint8_t pc = 0;
};

// PC set-1 make codes by KeyboardEvent.code; keys the PC keyboard does not have are left out.
constexpr std::array<CodePair, 103> kCodePairs = {{
    {"Escape", 1},
    {"Digit1", 2},
    {"Digit2", 3},
    {"Digit3", 4},
    {"Digit4", 5},
    {"Digit5", 6},
    {"Digit6", 7},
    {"Digit7", 8},
    {"Digit8", 9},
    {"Digit9", 10},
    {"Digit0", 11},
    {"Minus", 12},
    {"Equal", 13},
    {"Backspace", 14},
    {"Tab", 15},
    {"KeyQ", 16},
    {"KeyW", 17},
    {"KeyE", 18},
    {"KeyR", 19},
    {"KeyT", 20},
    {"KeyY", 21},
    {"KeyU", 22},
    {"KeyI", 23},
    {"KeyO", 24},
    {"KeyP", 25},
    {"BracketLeft", 26},
    {"BracketRight", 27},
    {"Enter", 28},
    {"NumpadEnter", 28},
    {"ControlLeft", 29},
    {"ControlRight", 29},
    {"KeyA", 30},
    {"KeyS", 31},
    {"KeyD", 32},
    {"KeyF", 33},
    {"KeyG", 34},
    {"KeyH", 35},
    {"KeyJ", 36},
    {"KeyK", 37},
    {"KeyL", 38},
    {"Semicolon", 39},
    {"Quote", 40},
    {"Backquote", 41},
    {"ShiftLeft", 42},
    {"Backslash", 43},  // also the ISO key beside Enter, which sits where \ does
    {"KeyZ", 44},
    {"KeyX", 45},
    {"KeyC", 46},
    {"KeyV", 47},
    {"KeyB", 48},
    {"KeyN", 49},
    {"KeyM", 50},
    {"Comma", 51},
    {"Period", 52},
    {"Slash", 53},
    {"NumpadDivide", 53},
    {"ShiftRight", 54},
    {"NumpadMultiply", 55},
    {"AltLeft", 56},
    {"AltRight", 56},
    {"Space", 57},
    {"CapsLock", 58},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    {"NumLock", 69},
    {"ScrollLock", 70},
    {"Numpad7", 71},
    {"Home", 71},
    {"Numpad8", 72},
    {"ArrowUp", 72},
    {"Numpad9", 73},
    {"PageUp", 73},
    {"NumpadSubtract", 74},
    {"Numpad4", 75},
    {"ArrowLeft", 75},
    {"Numpad5", 76},
    {"Numpad6", 77},
    {"ArrowRight", 77},
    {"NumpadAdd", 78},
    {"Numpad1", 79},
    {"End", 79},
    {"Numpad2", 80},
    {"ArrowDown", 80},
    {"Numpad3", 81},
    {"PageDown", 81},
    {"Numpad0", 82},
    {"Insert", 82},
    {"NumpadDecimal", 83},
    {"Delete", 83},
    {"IntlBackslash", 86},  // the ISO key left of Z
    {"F11", 87},
    {"F12", 88},
    {"Pause", kScanPause},
    {"PrintScreen", kScanPrintScreen},
}};

// The one code point that a UTF-8 text holds, or nothing when it holds another count or is
// malformed.
std::optional<uint32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparison and masks below.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t point = 0;
    // The lead byte gives the sequence length and the top bits of the code point. For é, bytes C3
    // A9, the length is 2 and the point starts as 0x03; the loop then makes 0x03 << 6 | 0x29 =
    // 0xE9.
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above can't begin a character.
        return std::nullopt;
    }
    // Keeps the loop's reads inside the text, and turns away named keys: "Enter" starts with a
    // one-byte character but holds five bytes.
    if (text.size() != length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    return point;
}

}  // namespace

// Searches the table in order; 0 means that the name isn't listed.
uint8_t web_scan_code(std::string_view code) {
    for (const CodePair& pair : kCodePairs)
        if (pair.code == code) return pair.pc;
    return 0;
}

// Named keys such as "ArrowUp" fail the single-character test and give 0. Printable ASCII passes
// through unchanged, so "a" gives 0x61.
uint8_t web_typed_char(std::string_view key) {
    const std::optional<uint32_t> point = single_code_point(key);
    if (!point) return 0;
    if (*point >= 0x20 && *point <= 0x7E) return static_cast<uint8_t>(*point);
    if (*point < 0xA0) return 0;        // control characters type nothing
    return cp437_from_unicode(*point);  // 0 for one that code page 437 lacks
}

// The scan code follows the key's position and the character follows the layout: KeyQ on a French
// keyboard gives 16 with 'a'. The meta modifier isn't passed on.
KeyInput web_key_input(std::string_view code, std::string_view key, WebModifiers modifiers) {
    uint8_t bits = 0;
    if (modifiers.shift) bits |= kModShift;
    if (modifiers.ctrl) bits |= kModCtrl;
    if (modifiers.alt) bits |= kModAlt;
    return {web_scan_code(code), bits, web_typed_char(key)};
}

// True with Ctrl or Meta held, for Tab and for F1 to F12; Shift and Alt make no difference.
bool browser_keeps_key(std::string_view code, WebModifiers modifiers) {
    if (modifiers.ctrl || modifiers.meta) return true;
    if (code == "Tab") return true;
    const uint8_t scan = web_scan_code(code);
    // F11 and F12 are 87 and 88, apart from F1 to F10, because the codes between include the
    // keypad and arrows: ArrowUp, 72, must give false. An unlisted key scans as 0 and gives false
    // too.
    const bool function_key = (scan >= 59 && scan <= 68) || scan == 87 || scan == 88;
    return function_key;
}
