// Key translation of the SDL2 window backend: SDL's physical keys to PC make codes through one
// table, and the typed character from the layout's symbol, Shift, Caps Lock and Num Lock.
#include "platform/sdl/sdl_keys.h"

#include <array>

namespace {

// PC set-1 make codes of the physical keys; keys the PC keyboard does not have are left out.
struct ScanPair {
    SDL_Scancode sdl = SDL_SCANCODE_UNKNOWN;
    ScanCode pc = ScanCode::none;
};
// Several SDL keys may share one PC code, as both Enter keys do, but an SDL key should stand here
// once: make_scan_table lets a later pair overwrite an earlier one. The order of the pairs is
// otherwise free.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, ScanCode::escape},
    {SDL_SCANCODE_1, ScanCode::digit_1},
    {SDL_SCANCODE_2, ScanCode::digit_2},
    {SDL_SCANCODE_3, ScanCode::digit_3},
    {SDL_SCANCODE_4, ScanCode::digit_4},
    {SDL_SCANCODE_5, ScanCode::digit_5},
    {SDL_SCANCODE_6, ScanCode::digit_6},
    {SDL_SCANCODE_7, ScanCode::digit_7},
    {SDL_SCANCODE_8, ScanCode::digit_8},
    {SDL_SCANCODE_9, ScanCode::digit_9},
    {SDL_SCANCODE_0, ScanCode::digit_0},
    {SDL_SCANCODE_MINUS, ScanCode::minus},
    {SDL_SCANCODE_EQUALS, ScanCode::equals},
    {SDL_SCANCODE_BACKSPACE, ScanCode::backspace},
    {SDL_SCANCODE_TAB, ScanCode::tab},
    {SDL_SCANCODE_Q, ScanCode::q},
    {SDL_SCANCODE_W, ScanCode::w},
    {SDL_SCANCODE_E, ScanCode::e},
    {SDL_SCANCODE_R, ScanCode::r},
    {SDL_SCANCODE_T, ScanCode::t},
    {SDL_SCANCODE_Y, ScanCode::y},
    {SDL_SCANCODE_U, ScanCode::u},
    {SDL_SCANCODE_I, ScanCode::i},
    {SDL_SCANCODE_O, ScanCode::o},
    {SDL_SCANCODE_P, ScanCode::p},
    {SDL_SCANCODE_LEFTBRACKET, ScanCode::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, ScanCode::right_bracket},
    {SDL_SCANCODE_RETURN, ScanCode::enter},
    {SDL_SCANCODE_KP_ENTER, ScanCode::enter},
    {SDL_SCANCODE_LCTRL, ScanCode::ctrl},
    {SDL_SCANCODE_RCTRL, ScanCode::ctrl},
    {SDL_SCANCODE_A, ScanCode::a},
    {SDL_SCANCODE_S, ScanCode::s},
    {SDL_SCANCODE_D, ScanCode::d},
    {SDL_SCANCODE_F, ScanCode::f},
    {SDL_SCANCODE_G, ScanCode::g},
    {SDL_SCANCODE_H, ScanCode::h},
    {SDL_SCANCODE_J, ScanCode::j},
    {SDL_SCANCODE_K, ScanCode::k},
    {SDL_SCANCODE_L, ScanCode::l},
    {SDL_SCANCODE_SEMICOLON, ScanCode::semicolon},
    {SDL_SCANCODE_APOSTROPHE, ScanCode::apostrophe},
    {SDL_SCANCODE_GRAVE, ScanCode::grave},
    {SDL_SCANCODE_LSHIFT, ScanCode::left_shift},
    {SDL_SCANCODE_BACKSLASH, ScanCode::backslash},
    {SDL_SCANCODE_NONUSHASH, ScanCode::backslash},  // the ISO key beside Enter sits where \ does
    {SDL_SCANCODE_Z, ScanCode::z},
    {SDL_SCANCODE_X, ScanCode::x},
    {SDL_SCANCODE_C, ScanCode::c},
    {SDL_SCANCODE_V, ScanCode::v},
    {SDL_SCANCODE_B, ScanCode::b},
    {SDL_SCANCODE_N, ScanCode::n},
    {SDL_SCANCODE_M, ScanCode::m},
    {SDL_SCANCODE_COMMA, ScanCode::comma},
    {SDL_SCANCODE_PERIOD, ScanCode::period},
    {SDL_SCANCODE_SLASH, ScanCode::slash},
    {SDL_SCANCODE_KP_DIVIDE, ScanCode::slash},
    {SDL_SCANCODE_RSHIFT, ScanCode::right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, ScanCode::keypad_multiply},
    {SDL_SCANCODE_LALT, ScanCode::alt},
    {SDL_SCANCODE_RALT, ScanCode::alt},
    {SDL_SCANCODE_SPACE, ScanCode::space},
    {SDL_SCANCODE_CAPSLOCK, ScanCode::caps_lock},
    {SDL_SCANCODE_F1, ScanCode::f1},
    {SDL_SCANCODE_F2, ScanCode::f2},
    {SDL_SCANCODE_F3, ScanCode::f3},
    {SDL_SCANCODE_F4, ScanCode::f4},
    {SDL_SCANCODE_F5, ScanCode::f5},
    {SDL_SCANCODE_F6, ScanCode::f6},
    {SDL_SCANCODE_F7, ScanCode::f7},
    {SDL_SCANCODE_F8, ScanCode::f8},
    {SDL_SCANCODE_F9, ScanCode::f9},
    {SDL_SCANCODE_F10, ScanCode::f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanCode::num_lock},
    {SDL_SCANCODE_SCROLLLOCK, ScanCode::scroll_lock},
    {SDL_SCANCODE_KP_7, ScanCode::home},
    {SDL_SCANCODE_HOME, ScanCode::home},
    {SDL_SCANCODE_KP_8, ScanCode::up},
    {SDL_SCANCODE_UP, ScanCode::up},
    {SDL_SCANCODE_KP_9, ScanCode::page_up},
    {SDL_SCANCODE_PAGEUP, ScanCode::page_up},
    {SDL_SCANCODE_KP_MINUS, ScanCode::keypad_minus},
    {SDL_SCANCODE_KP_4, ScanCode::left},
    {SDL_SCANCODE_LEFT, ScanCode::left},
    {SDL_SCANCODE_KP_5, ScanCode::keypad_5},
    {SDL_SCANCODE_KP_6, ScanCode::right},
    {SDL_SCANCODE_RIGHT, ScanCode::right},
    {SDL_SCANCODE_KP_PLUS, ScanCode::keypad_plus},
    {SDL_SCANCODE_KP_1, ScanCode::end},
    {SDL_SCANCODE_END, ScanCode::end},
    {SDL_SCANCODE_KP_2, ScanCode::down},
    {SDL_SCANCODE_DOWN, ScanCode::down},
    {SDL_SCANCODE_KP_3, ScanCode::page_down},
    {SDL_SCANCODE_PAGEDOWN, ScanCode::page_down},
    {SDL_SCANCODE_KP_0, ScanCode::insert},
    {SDL_SCANCODE_INSERT, ScanCode::insert},
    {SDL_SCANCODE_KP_PERIOD, ScanCode::delete_key},
    {SDL_SCANCODE_DELETE, ScanCode::delete_key},
    {SDL_SCANCODE_NONUSBACKSLASH, ScanCode::iso_backslash},  // the ISO key left of Z
    {SDL_SCANCODE_F11, ScanCode::f11},
    {SDL_SCANCODE_F12, ScanCode::f12},
    {SDL_SCANCODE_PAUSE, ScanCode::pause},
    {SDL_SCANCODE_PRINTSCREEN, ScanCode::print_screen},
};

// Turns the pair list into an array indexed by SDL scancode, so that a lookup is a single read.
// Slots without a pair keep the zero value. As the result initialises a constexpr, a scancode
// outside the array would stop the build.
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> make_scan_table() {
    std::array<ScanCode, SDL_NUM_SCANCODES> table{};
    for (const ScanPair& pair : kScanPairs)
        table[pair.sdl] = pair.pc;
    return table;
}
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> kPcScanCode = make_scan_table();

// What a key of the main block types on a US PC keyboard, without and with Shift.
struct UsKeyChars {
    // Zero stands for a key that types nothing; sdl_typed_char tests for it.
    uint8_t plain = 0;
    uint8_t shifted = 0;
};

// Looks up by physical position, whatever the user's layout. Letters are computed because SDL
// numbers A to Z consecutively: SDL_SCANCODE_C is 2 past A and gives 'c' and 'C'. Other keys are
// searched for in a short list, and a key absent from it comes back as two zeros.
UsKeyChars us_key_chars(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        const int letter = code - SDL_SCANCODE_A;
        return {static_cast<uint8_t>('a' + letter), static_cast<uint8_t>('A' + letter)};
    }
    struct UsPair {
        SDL_Scancode sdl = SDL_SCANCODE_UNKNOWN;
        UsKeyChars chars;
    };
    static constexpr UsPair kUsPairs[] = {
        {SDL_SCANCODE_1, {'1', '!'}},
        {SDL_SCANCODE_2, {'2', '@'}},
        {SDL_SCANCODE_3, {'3', '#'}},
        {SDL_SCANCODE_4, {'4', '$'}},
        {SDL_SCANCODE_5, {'5', '%'}},
        {SDL_SCANCODE_6, {'6', '^'}},
        {SDL_SCANCODE_7, {'7', '&'}},
        {SDL_SCANCODE_8, {'8', '*'}},
        {SDL_SCANCODE_9, {'9', '('}},
        {SDL_SCANCODE_0, {'0', ')'}},
        {SDL_SCANCODE_MINUS, {'-', '_'}},
        {SDL_SCANCODE_EQUALS, {'=', '+'}},
        {SDL_SCANCODE_LEFTBRACKET, {'[', '{'}},
        {SDL_SCANCODE_RIGHTBRACKET, {']', '}'}},
        {SDL_SCANCODE_BACKSLASH, {'\\', '|'}},
        {SDL_SCANCODE_NONUSHASH, {'\\', '|'}},
        {SDL_SCANCODE_SEMICOLON, {';', ':'}},
        {SDL_SCANCODE_APOSTROPHE, {'\'', '"'}},
        {SDL_SCANCODE_GRAVE, {'`', '~'}},
        {SDL_SCANCODE_COMMA, {',', '<'}},
        {SDL_SCANCODE_PERIOD, {'.', '>'}},
        {SDL_SCANCODE_SLASH, {'/', '?'}},
        {SDL_SCANCODE_NONUSBACKSLASH, {'\\', '|'}},
    };
    for (const UsPair& pair : kUsPairs)
        if (pair.sdl == code) return pair.chars;
    return {};
}

// The keypad's digit keys type their digit while Num Lock is on, Shift reversing it; the
// operator keys always type.
uint8_t keypad_char(SDL_Scancode code, bool digits) {
    switch (code) {
        case SDL_SCANCODE_KP_DIVIDE:
            return '/';
        case SDL_SCANCODE_KP_MULTIPLY:
            return '*';
        case SDL_SCANCODE_KP_MINUS:
            return '-';
        case SDL_SCANCODE_KP_PLUS:
            return '+';
        default:
            break;
    }
    // The operators have returned by now, so Num Lock and Shift affect only the digits and the
    // point. A zero here means the key acts as a cursor key, whose make code still comes from the
    // scan table.
    if (!digits) return 0;
    // SDL numbers the keypad 1 to 9 and then 0, so 0 needs its own test below. SDL_SCANCODE_KP_3
    // is 2 past KP_1 and gives '1' + 2, which is '3'.
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return static_cast<uint8_t>('1' + (code - SDL_SCANCODE_KP_1));
    if (code == SDL_SCANCODE_KP_0) return '0';
    if (code == SDL_SCANCODE_KP_PERIOD) return '.';
    return 0;
}

// Relies on SDL numbering these keys in one run, from divide through the operators, Enter and the
// digits to the point. Enter is cut out of the run and ends as 0 in sdl_typed_char, like the main
// Enter.
bool is_keypad_key(SDL_Scancode code) {
    return code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD &&
           code != SDL_SCANCODE_KP_ENTER;
}

// SDL names a letter key by its lower-case letter even while Shift is down, so capitals need no
// test.
bool is_ascii_letter(SDL_Keycode sym) {
    return sym >= 'a' && sym <= 'z';
}

// Space is left out, as sdl_typed_char handles it earlier. The upper bound also makes the later
// cast to uint8_t lossless.
bool is_ascii_printable(SDL_Keycode sym) {
    return sym >= '!' && sym <= '~';
}

// Expects 'a' to 'z'. For 'q', 113 - 97 + 65 gives 81, which is 'Q'.
uint8_t with_case(uint8_t lower_letter, bool upper) {
    return upper ? static_cast<uint8_t>(lower_letter - 'a' + 'A') : lower_letter;
}

// The KMOD masks cover the left and the right key, so either one sets the bit.
uint8_t sdl_modifier_bits(uint16_t mod) {
    return modifier_bits({(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0});
}

}  // namespace

ScanCode sdl_scan_code(SDL_Scancode code) {
    // The table is indexed directly, so a value outside it must be turned away first.
    if (code < 0 || code >= SDL_NUM_SCANCODES) return ScanCode::none;
    return kPcScanCode[code];
}

// keysym.sym names the layout's unshifted character; SDL does not tell what the layout's Shift
// level holds, so digits and punctuation take the US PC's shifted symbols.
uint8_t sdl_typed_char(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const bool num = (key.mod & KMOD_NUM) != 0;
    // Num Lock and Shift cancel each other: digits come with exactly one of them active. This test
    // precedes the others because the keypad's characters do not depend on the layout.
    if (is_keypad_key(key.scancode)) return keypad_char(key.scancode, num != shift);
    if (key.scancode == SDL_SCANCODE_SPACE) return ' ';
    // The layout decides letters: on a French keyboard the key at the US Q position has the symbol
    // 'a' and types 'a'. Shift and Caps Lock together give lower case again.
    if (is_ascii_letter(key.sym)) return with_case(static_cast<uint8_t>(key.sym), shift != caps);
    const UsKeyChars us = us_key_chars(key.scancode);
    if (us.plain == 0) return 0;  // Enter, Esc, Tab, Backspace and keys that type nothing
    const bool us_letter = us.plain >= 'a' && us.plain <= 'z';
    // A letter key whose layout character SDL cannot name (not ASCII) types the US letter.
    if (us_letter && !is_ascii_printable(key.sym)) return with_case(us.plain, shift != caps);
    // Shift must be tested before the layout's symbol, which names the unshifted character: Shift
    // with the 2 key would otherwise type '2' instead of '@'. Caps Lock has no say from here on.
    if (shift) return us.shifted;
    if (is_ascii_printable(key.sym)) return static_cast<uint8_t>(key.sym);
    // Reached when the layout's symbol is not printable ASCII: a digit key labelled 'é' in the
    // position of 2 types '2'.
    return us.plain;
}

// A key that types nothing still carries its make code and modifiers. Ctrl and Alt do not change
// the character, so Ctrl+C arrives as 'c' with the Ctrl bit set.
KeyInput sdl_key_input(const SDL_Keysym& key) {
    return {sdl_scan_code(key.scancode), sdl_modifier_bits(key.mod), sdl_typed_char(key)};
}

// Tells nothing about auto-repeat. The window's event handler checks that itself, so that holding
// the keys down switches the screen once.
bool is_alt_enter(const SDL_Keysym& key) {
    const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    return enter && (key.mod & KMOD_ALT) != 0;
}
