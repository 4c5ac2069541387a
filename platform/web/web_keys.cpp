// Key translation of the browser backend: KeyboardEvent.code names the physical key (layout
// independent), KeyboardEvent.key the character that the user's layout types.
#include "platform/web/web_keys.h"

#include <array>
#include <optional>

#include "runtime/cp437.h"

namespace {

// Turns one browser key event into the PC key input that the runtime queues. The physical key's
// name is looked up in a constant table for its scan code, while the key text is decoded
// separately from UTF-8 and mapped to a code page 437 byte. The two results are independent, so a
// key may yield a scan code without a character or a character without a scan code. Nothing here
// keeps state, so calls may come in any order.
struct CodePair {
    std::string_view code;
    // Several names may share one code, as Enter and NumpadEnter do, so the table can't be read
    // backwards to find the browser's name.
    ScanCode pc = ScanCode::none;
};

// PC set-1 make codes by KeyboardEvent.code; keys the PC keyboard does not have are left out.
constexpr std::array<CodePair, 103> kCodePairs = {{
    {"Escape", ScanCode::escape},
    {"Digit1", ScanCode::digit_1},
    {"Digit2", ScanCode::digit_2},
    {"Digit3", ScanCode::digit_3},
    {"Digit4", ScanCode::digit_4},
    {"Digit5", ScanCode::digit_5},
    {"Digit6", ScanCode::digit_6},
    {"Digit7", ScanCode::digit_7},
    {"Digit8", ScanCode::digit_8},
    {"Digit9", ScanCode::digit_9},
    {"Digit0", ScanCode::digit_0},
    {"Minus", ScanCode::minus},
    {"Equal", ScanCode::equals},
    {"Backspace", ScanCode::backspace},
    {"Tab", ScanCode::tab},
    {"KeyQ", ScanCode::q},
    {"KeyW", ScanCode::w},
    {"KeyE", ScanCode::e},
    {"KeyR", ScanCode::r},
    {"KeyT", ScanCode::t},
    {"KeyY", ScanCode::y},
    {"KeyU", ScanCode::u},
    {"KeyI", ScanCode::i},
    {"KeyO", ScanCode::o},
    {"KeyP", ScanCode::p},
    {"BracketLeft", ScanCode::left_bracket},
    {"BracketRight", ScanCode::right_bracket},
    {"Enter", ScanCode::enter},
    {"NumpadEnter", ScanCode::enter},
    {"ControlLeft", ScanCode::ctrl},
    {"ControlRight", ScanCode::ctrl},
    {"KeyA", ScanCode::a},
    {"KeyS", ScanCode::s},
    {"KeyD", ScanCode::d},
    {"KeyF", ScanCode::f},
    {"KeyG", ScanCode::g},
    {"KeyH", ScanCode::h},
    {"KeyJ", ScanCode::j},
    {"KeyK", ScanCode::k},
    {"KeyL", ScanCode::l},
    {"Semicolon", ScanCode::semicolon},
    {"Quote", ScanCode::apostrophe},
    {"Backquote", ScanCode::grave},
    {"ShiftLeft", ScanCode::left_shift},
    {"Backslash", ScanCode::backslash},  // also the ISO key beside Enter, which sits where \ does
    {"KeyZ", ScanCode::z},
    {"KeyX", ScanCode::x},
    {"KeyC", ScanCode::c},
    {"KeyV", ScanCode::v},
    {"KeyB", ScanCode::b},
    {"KeyN", ScanCode::n},
    {"KeyM", ScanCode::m},
    {"Comma", ScanCode::comma},
    {"Period", ScanCode::period},
    {"Slash", ScanCode::slash},
    {"NumpadDivide", ScanCode::slash},
    {"ShiftRight", ScanCode::right_shift},
    {"NumpadMultiply", ScanCode::keypad_multiply},
    {"AltLeft", ScanCode::alt},
    {"AltRight", ScanCode::alt},
    {"Space", ScanCode::space},
    {"CapsLock", ScanCode::caps_lock},
    {"F1", ScanCode::f1},
    {"F2", ScanCode::f2},
    {"F3", ScanCode::f3},
    {"F4", ScanCode::f4},
    {"F5", ScanCode::f5},
    {"F6", ScanCode::f6},
    {"F7", ScanCode::f7},
    {"F8", ScanCode::f8},
    {"F9", ScanCode::f9},
    {"F10", ScanCode::f10},
    {"NumLock", ScanCode::num_lock},
    {"ScrollLock", ScanCode::scroll_lock},
    {"Numpad7", ScanCode::home},
    {"Home", ScanCode::home},
    {"Numpad8", ScanCode::up},
    {"ArrowUp", ScanCode::up},
    {"Numpad9", ScanCode::page_up},
    {"PageUp", ScanCode::page_up},
    {"NumpadSubtract", ScanCode::keypad_minus},
    {"Numpad4", ScanCode::left},
    {"ArrowLeft", ScanCode::left},
    {"Numpad5", ScanCode::keypad_5},
    {"Numpad6", ScanCode::right},
    {"ArrowRight", ScanCode::right},
    {"NumpadAdd", ScanCode::keypad_plus},
    {"Numpad1", ScanCode::end},
    {"End", ScanCode::end},
    {"Numpad2", ScanCode::down},
    {"ArrowDown", ScanCode::down},
    {"Numpad3", ScanCode::page_down},
    {"PageDown", ScanCode::page_down},
    {"Numpad0", ScanCode::insert},
    {"Insert", ScanCode::insert},
    {"NumpadDecimal", ScanCode::delete_key},
    {"Delete", ScanCode::delete_key},
    {"IntlBackslash", ScanCode::iso_backslash},  // the ISO key left of Z
    {"F11", ScanCode::f11},
    {"F12", ScanCode::f12},
    {"Pause", ScanCode::pause},
    {"PrintScreen", ScanCode::print_screen},
}};

// The one code point that a UTF-8 text holds, or nothing when it holds another count or is
// malformed.
std::optional<uint32_t> single_code_point(std::string_view text) {
    // Must come before the lead byte is read, since an empty text has no byte 0.
    if (text.empty()) return std::nullopt;
    // Plain char may be signed: without the cast a byte such as 0xC3 could turn negative and pass
    // the ASCII test below.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // For é, sent as C3 A9, the lead leaves 3 and the loop makes 3 << 6 | 0x29 = 0xE9.
        length = 2;
        point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above can't start a character.
        return std::nullopt;
    }
    // Turns away named keys: "Enter" starts with a one-byte character but is five bytes long. It
    // also keeps the loop's reads inside the text.
    if (text.size() != length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    return point;
}

}  // namespace

ScanCode web_scan_code(std::string_view code) {
    // The match is exact and case-sensitive; an empty or unlisted name falls through to none.
    for (const CodePair& pair : kCodePairs)
        if (pair.code == code) return pair.pc;
    return ScanCode::none;
}

uint8_t web_typed_char(std::string_view key) {
    const std::optional<uint32_t> point = single_code_point(key);
    if (!point) return 0;
    // Printable ASCII has the same values in code page 437, so it needs no lookup.
    if (*point >= 0x20 && *point <= 0x7E) return static_cast<uint8_t>(*point);
    // Printable ASCII has already returned, so this catches only 0 to 0x1F and 0x7F to 0x9F.
    if (*point < 0xA0) return 0;        // control characters type nothing
    return cp437_from_unicode(*point);  // 0 for one that code page 437 lacks
}

// On a French layout the key named KeyQ types "a": the result has the scan code of Q and the
// character a. Shift is already reflected in the key text, so the modifiers don't alter the
// character.
KeyInput web_key_input(std::string_view code, std::string_view key, WebModifiers modifiers) {
    // The meta flag is not passed on.
    return {web_scan_code(code), modifier_bits({modifiers.shift, modifiers.ctrl, modifiers.alt}),
            web_typed_char(key)};
}
