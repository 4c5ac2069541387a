// Key translation of the browser backend: KeyboardEvent.code names the physical key (layout
// independent), KeyboardEvent.key the character that the user's layout types.
#include "platform/web/web_keys.h"

#include <array>
#include <optional>

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace {

// Turns one browser key event into the runtime's KeyInput by two independent routes. The physical
// key is looked up by name in a constant table for its scan code, while the key text is decoded on
// its own into a code page 437 character. The results are then joined with the modifier bits, so
// either may be empty while the other is set. Nothing is kept between calls, and their order does
// not matter.
struct CodePair {
    // Views a string literal, which lives as long as the program, so the table owns no text.
    std::string_view code;
    // A table slot without an entry keeps this value beside an empty code, so an empty code still
    // yields none.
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

}  // namespace

// Several names may share one result: Numpad7 and Home both give home, whatever NumLock says. Only
// the typed character can then tell them apart, being "7" with NumLock on.
ScanCode web_scan_code(std::string_view code) {
    // The match is exact and case-sensitive. No name occurs twice in the table, so the order of
    // its entries does not affect the result.
    for (const CodePair& pair : kCodePairs)
        if (pair.code == code) return pair.pc;
    // A key such as MetaLeft ends here. web_key_input does not drop the event for it, and still
    // passes on the modifiers and the typed character.
    return ScanCode::none;
}

uint8_t web_typed_char(std::string_view key) {
    // A named key such as "Enter" is several code points long and so gives no value, while "a"
    // gives 0x61.
    const std::optional<uint32_t> point = single_code_point(key);
    return point ? cp437_typed_char(*point) : 0;
}

// On a French layout the key at KeyQ gives scan code q but types "a": the two strings must not be
// swapped or derived from each other.
KeyInput web_key_input(std::string_view code, std::string_view key, WebModifiers modifiers) {
    // The values are positional and must follow the member order of KeyInput. The meta flag is not
    // passed on, so Meta+C arrives like a plain C.
    return {web_scan_code(code), modifier_bits({modifiers.shift, modifiers.ctrl, modifiers.alt}),
            web_typed_char(key)};
}
