// The window backend's key translation: SDL key-downs, built as SDL_Keysym values the way SDL
// reports them, through the runtime's translation to the texts the game reads. No window is
// opened.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/sdl/sdl_keys.h"
#include "runtime/keyboard.h"
#include "tests/test_support.h"

namespace {

// Feeds hand-built SDL key-downs to the translation functions and compares scan code, typed
// character, modifier bits and final text with what a PC keyboard gives. The small builders make
// an SDL_Keysym, which goes to sdl_scan_code, sdl_typed_char or is_alt_enter for one step alone,
// or through sdl_key_input and queued_text for the whole path to the game's text. Extended keys
// are expected as two characters, a NUL and then the scan code. The tests share only constant
// tables, so they can run in any order; the key table serves both as the list of keys that must
// translate and, by its gaps, of those that must not.
Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

// The position (code) and the layout's name for the key (sym) are set independently, so a test can
// pair the US Q position with SDLK_a to stand for a French keyboard. The modifiers are an SDL bit
// mask and may be combined with |.
SDL_Keysym keysym(SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Keysym key{};
    key.scancode = code;
    key.sym = sym;
    key.mod = mod;
    return key;
}

// A key as SDL names it under a US layout when the key types no character.
SDL_Keysym named_key(SDL_Scancode code, uint16_t mod = KMOD_NONE) {
    // The macro sets bit 30 on the scan code, so the resulting symbol lies far above ASCII and
    // cannot be taken for a typed character. A keypad key that types a digit must therefore get it
    // from its position and the modifiers.
    return keysym(code, SDL_SCANCODE_TO_KEYCODE(code), mod);
}

// Shift and the lock keys, alone and together.
constexpr uint16_t kModStates[] = {KMOD_NONE,
                                   KMOD_LSHIFT,
                                   KMOD_NUM,
                                   KMOD_CAPS,
                                   KMOD_NUM | KMOD_LSHIFT,
                                   KMOD_NUM | KMOD_CAPS | KMOD_RSHIFT};

// The text poll_key gives for one key-down, or nullopt when it leaves no queue entry.
std::optional<Text> text_of(const SDL_Keysym& key) {
    // An empty text and nullopt are different results here: Alt+Enter is expected to give "",
    // while Shift pressed by itself gives nullopt.
    return queued_text(sdl_key_input(key));
}

// Every physical key of the PC keyboard, by the SDL scan codes that stand for it, with its PC
// set-1 make code (0xB7 and 0xC5 for Print Screen and Pause, which have none of their own).
const struct {
    // Each SDL code appears once. The list has to stay complete, because
    // KeysThePcLacksHaveNoScanCode expects ScanCode::none for every code without a row; a newly
    // translated key needs a row here too.
    SDL_Scancode sdl;
    // Values may repeat, since separate SDL keys can share one PC code: Return and keypad Enter
    // are both 28, Home and keypad 7 both 71.
    uint8_t pc;
} kPhysicalKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_KP_ENTER, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_KP_DIVIDE, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
};

TEST(SdlKeys, PhysicalKeysGiveTheirPcScanCodes) {
    for (const auto& key : kPhysicalKeys) {
        // Each row is checked twice, by the bare scan code lookup and then through the full
        // KeyInput, so a fault in either path shows. The key's name is in the message because
        // every row fails at the same source line.
        EXPECT_EQ(code_of(sdl_scan_code(key.sdl)), key.pc) << SDL_GetScancodeName(key.sdl);
        EXPECT_EQ(code_of(sdl_key_input(named_key(key.sdl)).scan_code), key.pc)
            << SDL_GetScancodeName(key.sdl);
    }
}

// Every make code of the PC keyboard is the translation of some SDL scan code.
TEST(SdlKeys, EveryPcScanCodeHasAKey) {
    // A set, because several SDL keys lead to the same make code; 28 is reached twice but counts
    // once.
    std::set<uint8_t> reached;
    // The counter is an int because SDL_NUM_SCANCODES is 512, more than a uint8_t can hold.
    // Numbers between SDL's named codes are tried as well.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const ScanCode scan = sdl_scan_code(static_cast<SDL_Scancode>(code));
        // Untranslated codes are left out, as ScanCode::none is not a key and would add an element
        // that the expected set lacks.
        if (scan != ScanCode::none) reached.insert(code_of(scan));
    }
    // Make codes 1 to 83 run without a gap; then the ISO key, F11, F12, and the two keys without
    // a make code of their own.
    std::set<uint8_t> every;
    for (uint8_t code = 1; code <= 83; ++code)
        every.insert(code);
    // With 1 to 83 this makes 88 expected codes.
    every.insert({86, 87, 88, 0xB7, 0xC5});
    // Equality checks both directions: a make code no SDL key reaches fails, and so does a
    // translation to a code outside the list.
    EXPECT_EQ(reached, every);
}

TEST(SdlKeys, KeysThePcLacksHaveNoScanCode) {
    std::set<SDL_Scancode> pc_keys;
    for (const auto& key : kPhysicalKeys)
        pc_keys.insert(key.sdl);
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const auto scancode = static_cast<SDL_Scancode>(code);
        // The failure message gives the number rather than the name, since many codes in this
        // range have no SDL name.
        if (pc_keys.count(scancode) == 0) {
            EXPECT_EQ(sdl_scan_code(scancode), ScanCode::none) << code;
        }
    }
    // SDL_NUM_SCANCODES is one past the last valid code, so this checks the upper bound of the
    // lookup.
    EXPECT_EQ(sdl_scan_code(SDL_NUM_SCANCODES), ScanCode::none);
    // The Windows keys, the menu key, F13, the keypad's = and a volume key: no queue entry.
    for (SDL_Scancode code :
         {SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_F13,
          SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_UNKNOWN}) {
        // Num Lock is on because it is the state in which keypad keys type; even then the keypad's
        // = must give neither a scan code nor a character.
        const KeyInput input = sdl_key_input(named_key(code, KMOD_NUM));
        EXPECT_EQ(input.scan_code, ScanCode::none) << SDL_GetScancodeName(code);
        EXPECT_EQ(input.typed, 0) << SDL_GetScancodeName(code);
        EXPECT_EQ(text_of(named_key(code)), std::nullopt) << SDL_GetScancodeName(code);
    }
}

TEST(SdlKeys, LettersTakeShiftAndCapsLock) {
    const struct {
        uint16_t mod;
        uint8_t typed;
    } cases[] = {
        {KMOD_NONE, 'g'},
        {KMOD_LSHIFT, 'G'},
        {KMOD_RSHIFT, 'G'},
        {KMOD_CAPS, 'G'},
        {KMOD_CAPS | KMOD_LSHIFT, 'g'},
        {KMOD_NUM, 'g'},
        {KMOD_LCTRL, 'g'},
        {KMOD_RALT | KMOD_LSHIFT, 'G'},
    };
    // The symbol stays SDLK_g throughout, so the case must come from the modifiers. Shift and Caps
    // Lock cancel each other: both together give 'g'. Ctrl leaves the typed character alone; the
    // control character appears only in the final text, as GameKeysReadAsThePcGivesThem checks for
    // Ctrl+C.
    for (const auto& c : cases)
        EXPECT_EQ(sdl_typed_char(keysym(SDL_SCANCODE_G, SDLK_g, c.mod)), c.typed) << c.mod;
    // A and Z are the two ends of the letter range, where an off-by-one comparison would show.
    EXPECT_EQ(sdl_typed_char(keysym(SDL_SCANCODE_A, SDLK_a)), 'a');
    EXPECT_EQ(sdl_typed_char(keysym(SDL_SCANCODE_Z, SDLK_z, KMOD_LSHIFT)), 'Z');
}

TEST(SdlKeys, DigitsAndPunctuationTypeTheUsPcSymbols) {
    const struct {
        SDL_Scancode code;
        uint8_t plain;
        uint8_t shifted;
    } cases[] = {
        {SDL_SCANCODE_1, '1', '!'},
        {SDL_SCANCODE_2, '2', '@'},
        {SDL_SCANCODE_3, '3', '#'},
        {SDL_SCANCODE_4, '4', '$'},
        {SDL_SCANCODE_5, '5', '%'},
        {SDL_SCANCODE_6, '6', '^'},
        {SDL_SCANCODE_7, '7', '&'},
        {SDL_SCANCODE_8, '8', '*'},
        {SDL_SCANCODE_9, '9', '('},
        {SDL_SCANCODE_0, '0', ')'},
        {SDL_SCANCODE_MINUS, '-', '_'},
        {SDL_SCANCODE_EQUALS, '=', '+'},
        {SDL_SCANCODE_LEFTBRACKET, '[', '{'},
        {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
        {SDL_SCANCODE_BACKSLASH, '\\', '|'},
        {SDL_SCANCODE_NONUSHASH, '\\', '|'},
        {SDL_SCANCODE_SEMICOLON, ';', ':'},
        {SDL_SCANCODE_APOSTROPHE, '\'', '"'},
        {SDL_SCANCODE_GRAVE, '`', '~'},
        {SDL_SCANCODE_COMMA, ',', '<'},
        {SDL_SCANCODE_PERIOD, '.', '>'},
        {SDL_SCANCODE_SLASH, '/', '?'},
        {SDL_SCANCODE_NONUSBACKSLASH, '\\', '|'},
    };
    for (const auto& c : cases) {
        const SDL_Keycode us_sym = c.plain;  // a US layout names each of these keys by its char
        const char* name = SDL_GetScancodeName(c.code);
        EXPECT_EQ(sdl_typed_char(keysym(c.code, us_sym)), c.plain) << name;
        // The symbol passed is still the unshifted one: for the 1 key it is '1' with Shift held,
        // and '!' has to be found by the translation.
        EXPECT_EQ(sdl_typed_char(keysym(c.code, us_sym, KMOD_LSHIFT)), c.shifted) << name;
        EXPECT_EQ(sdl_typed_char(keysym(c.code, us_sym, KMOD_RSHIFT)), c.shifted) << name;
        // Caps Lock acts on letters only, so the 1 key still types '1' under it.
        EXPECT_EQ(sdl_typed_char(keysym(c.code, us_sym, KMOD_CAPS)), c.plain) << name;
        // A symbol SDL cannot name in ASCII leaves the US character.
        EXPECT_EQ(sdl_typed_char(keysym(c.code, SDLK_UNKNOWN)), c.plain) << name;
    }
    EXPECT_EQ(sdl_typed_char(keysym(SDL_SCANCODE_SPACE, SDLK_SPACE)), ' ');
    EXPECT_EQ(sdl_typed_char(keysym(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LSHIFT)), ' ');
}

TEST(SdlKeys, TheKeypadTypesDigitsUnderNumLockAndShiftReversesIt) {
    const struct {
        SDL_Scancode code;
        uint8_t digit;
    } digits[] = {
        {SDL_SCANCODE_KP_0, '0'}, {SDL_SCANCODE_KP_1, '1'},      {SDL_SCANCODE_KP_2, '2'},
        {SDL_SCANCODE_KP_3, '3'}, {SDL_SCANCODE_KP_4, '4'},      {SDL_SCANCODE_KP_5, '5'},
        {SDL_SCANCODE_KP_6, '6'}, {SDL_SCANCODE_KP_7, '7'},      {SDL_SCANCODE_KP_8, '8'},
        {SDL_SCANCODE_KP_9, '9'}, {SDL_SCANCODE_KP_PERIOD, '.'},
    };
    for (const auto& d : digits) {
        const char* name = SDL_GetScancodeName(d.code);
        // Num Lock and Shift act as an exclusive or: exactly one of them gives the digit, neither
        // or both give 0. Keypad 6 types '6' with Num Lock alone or Shift alone, and nothing with
        // both, when it acts as the Right arrow. Caps Lock has no say.
        EXPECT_EQ(sdl_typed_char(named_key(d.code, KMOD_NUM)), d.digit) << name;
        EXPECT_EQ(sdl_typed_char(named_key(d.code)), 0) << name;
        EXPECT_EQ(sdl_typed_char(named_key(d.code, KMOD_NUM | KMOD_LSHIFT)), 0) << name;
        EXPECT_EQ(sdl_typed_char(named_key(d.code, KMOD_RSHIFT)), d.digit) << name;
        EXPECT_EQ(sdl_typed_char(named_key(d.code, KMOD_NUM | KMOD_CAPS)), d.digit) << name;
    }
    const struct {
        SDL_Scancode code;
        uint8_t typed;
    } operators[] = {
        {SDL_SCANCODE_KP_DIVIDE, '/'},
        {SDL_SCANCODE_KP_MULTIPLY, '*'},
        {SDL_SCANCODE_KP_MINUS, '-'},
        {SDL_SCANCODE_KP_PLUS, '+'},
    };
    // The operators ignore Num Lock, Shift and Caps Lock alike, so all six states must give the
    // same character.
    for (const auto& o : operators)
        for (const uint16_t mod : kModStates)
            EXPECT_EQ(sdl_typed_char(named_key(o.code, mod)), o.typed)
                << SDL_GetScancodeName(o.code) << " " << mod;
    // Keypad Enter types no character, yet its text is expected to be "\r"; that text therefore
    // does not come from the typed field.
    EXPECT_EQ(sdl_typed_char(named_key(SDL_SCANCODE_KP_ENTER, KMOD_NUM)), 0);
}

TEST(SdlKeys, LettersFollowTheLayout) {
    const struct {
        const char* what;
        // The scan code is the US position and the symbol is what the layout puts there. An ASCII
        // symbol wins over the position, as with SDLK_a on the Q key giving 'a'; a symbol outside
        // ASCII falls back to the position's US character, and Shift and Caps Lock still apply to
        // a letter found that way.
        SDL_Keysym key;
        uint8_t typed;
    } cases[] = {
        // French: the A key sits where the US Q is, and M where the US semicolon is.
        {"French A", keysym(SDL_SCANCODE_Q, SDLK_a), 'a'},
        {"French Shift+A", keysym(SDL_SCANCODE_Q, SDLK_a, KMOD_LSHIFT), 'A'},
        {"French M", keysym(SDL_SCANCODE_SEMICOLON, SDLK_m), 'm'},
        {"French Caps Lock M", keysym(SDL_SCANCODE_SEMICOLON, SDLK_m, KMOD_CAPS), 'M'},
        // German: Z and Y swap places.
        {"German Z", keysym(SDL_SCANCODE_Y, SDLK_z), 'z'},
        {"German Y", keysym(SDL_SCANCODE_Z, SDLK_y, KMOD_RSHIFT), 'Y'},
        // Russian: the letter keys name Cyrillic letters, which leave the US letter.
        {"Russian F", keysym(SDL_SCANCODE_A, 0x0444), 'a'},
        {"Russian Shift+F", keysym(SDL_SCANCODE_A, 0x0444, KMOD_LSHIFT), 'A'},
        {"Russian Caps Lock F", keysym(SDL_SCANCODE_A, 0x0444, KMOD_CAPS), 'A'},
        // A layout's own punctuation on a main-block key, unshifted.
        {"French ^", keysym(SDL_SCANCODE_LEFTBRACKET, SDLK_CARET), '^'},
        {"French !", keysym(SDL_SCANCODE_SLASH, SDLK_EXCLAIM), '!'},
        // French é on the 2 key is not ASCII: the digit's US character.
        {"French 2", keysym(SDL_SCANCODE_2, 0xE9), '2'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl_typed_char(c.key), c.typed) << c.what;
    // The physical key stays the one the PC has at that place.
    EXPECT_EQ(sdl_key_input(keysym(SDL_SCANCODE_Q, SDLK_a)).scan_code, ScanCode::q);
    // The scan code is Q's but the text is "a": for a plain letter the typed character decides
    // what the game reads.
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_Q, SDLK_a)), "a");
}

TEST(SdlKeys, KeysThatTypeNothing) {
    // Home, Left and Delete share their PC codes with keypad 7, 4 and the period, so Num Lock or
    // Shift must not make them type those characters. The PC code alone cannot tell the two apart;
    // the SDL code has to.
    for (SDL_Scancode code :
         {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_TAB, SDL_SCANCODE_BACKSPACE,
          SDL_SCANCODE_F1, SDL_SCANCODE_F12, SDL_SCANCODE_LEFT, SDL_SCANCODE_HOME,
          SDL_SCANCODE_DELETE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT,
          SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_PAUSE})
        for (const uint16_t mod : kModStates)
            EXPECT_EQ(sdl_typed_char(named_key(code, mod)), 0)
                << SDL_GetScancodeName(code) << " " << mod;
}

TEST(SdlKeys, ModifierStateBecomesModifierBits) {
    const struct {
        uint16_t mod;
        uint8_t bits;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, kModShift},
        {KMOD_RSHIFT, kModShift},
        {KMOD_LCTRL, kModCtrl},
        {KMOD_RCTRL, kModCtrl},
        {KMOD_LALT, kModAlt},
        {KMOD_RALT, kModAlt},
        {KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT, kModShift | kModCtrl | kModAlt},
        // The PC has no Windows key, AltGr level or lock bits among its modifiers.
        {KMOD_LGUI | KMOD_RGUI | KMOD_MODE | KMOD_CAPS | KMOD_NUM, 0},
    };
    for (const auto& c : cases) {
        const KeyInput input = sdl_key_input(keysym(SDL_SCANCODE_C, SDLK_c, c.mod));
        // Left and right keys fold into one bit each, and the comparison is exact, so a stray lock
        // or Windows key bit fails as well.
        EXPECT_EQ(input.modifiers, c.bits) << c.mod;
        // Held modifiers must not change which physical key is reported.
        EXPECT_EQ(input.scan_code, ScanCode::c) << c.mod;
    }
}

TEST(SdlKeys, AltEnterIsTold) {
    EXPECT_TRUE(is_alt_enter(named_key(SDL_SCANCODE_RETURN, KMOD_LALT)));
    EXPECT_TRUE(is_alt_enter(named_key(SDL_SCANCODE_RETURN, KMOD_RALT)));
    EXPECT_TRUE(is_alt_enter(named_key(SDL_SCANCODE_KP_ENTER, KMOD_LALT)));
    // Further modifiers do not spoil the match; Alt with either Enter key is enough.
    EXPECT_TRUE(is_alt_enter(named_key(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT | KMOD_NUM)));
    EXPECT_FALSE(is_alt_enter(named_key(SDL_SCANCODE_RETURN)));
    EXPECT_FALSE(is_alt_enter(named_key(SDL_SCANCODE_KP_ENTER, KMOD_NUM)));
    EXPECT_FALSE(is_alt_enter(named_key(SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LSHIFT)));
    EXPECT_FALSE(is_alt_enter(named_key(SDL_SCANCODE_RETURN, KMOD_LGUI)));
    EXPECT_FALSE(is_alt_enter(keysym(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LALT)));
    // Pressing Alt itself sets the Alt modifier, but the key is not Enter.
    EXPECT_FALSE(is_alt_enter(named_key(SDL_SCANCODE_LALT, KMOD_LALT)));
    // The game still reads Alt+Enter as the PC gives it: no queue entry.
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_RETURN, KMOD_LALT)), "");
}

TEST(SdlKeys, GameKeysReadAsThePcGivesThem) {
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_SPACE, SDLK_SPACE)), " ");
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_C, SDLK_c)), "c");
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT)), "C");
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_C, SDLK_c, KMOD_CAPS)), "C");
    // The second character is the make code written as ASCII: 'K' is 75 for Left, 'M' is 77 for
    // Right, and ';' is 59 for F1.
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_LEFT)), two('K'));
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_RIGHT)), two('M'));
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_KP_6)), two('M'));  // Num Lock off
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_KP_6, KMOD_NUM)), "6");
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_RETURN)), "\r");
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_KP_ENTER)), "\r");
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_F1)), two(';'));
    // With Alt the typed 'x' is dropped and the make code of X, 45, follows the NUL.
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_X, SDLK_x, KMOD_LALT)), two(45));
    // Ctrl with a letter gives the letter's place in the alphabet: C is the third, hence character
    // 3.
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL)), "\x03");
    EXPECT_EQ(text_of(keysym(SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT)), "!");
    // Shift has a make code, 42, and still leaves no entry when pressed alone; the Windows key
    // below has no PC scan code at all.
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)), std::nullopt);
    EXPECT_EQ(text_of(named_key(SDL_SCANCODE_LGUI, KMOD_LGUI)), std::nullopt);
}

}  // namespace
