#include "runtime/keyboard.h"

#include <array>

namespace {

// The PC's type-ahead buffer: a ring of at most kKeyQueueCapacity pending events.
struct KeyQueue {
    std::array<KeyEvent, kKeyQueueCapacity> events{};
    int head = 0;
    int length = 0;
};
KeyQueue g_keys;

// Set-1 make codes of the keys the translation names.
enum Scan : uint8_t {
    kEsc = 1,
    kDigit1 = 2,
    kDigit2 = 3,
    kDigit6 = 7,
    kMinus = 12,
    kEquals = 13,
    kBackspace = 14,
    kTab = 15,
    kLetterQ = 16,
    kLetterP = 25,
    kBracketLeft = 26,
    kBracketRight = 27,
    kEnter = 28,
    kCtrl = 29,
    kLetterA = 30,
    kLetterL = 38,
    kLeftShift = 42,
    kBackslash = 43,
    kLetterZ = 44,
    kLetterM = 50,
    kRightShift = 54,
    kAlt = 56,
    kSpace = 57,
    kCapsLock = 58,
    kF1 = 59,
    kF10 = 68,
    kNumLock = 69,
    kScrollLock = 70,
    kHome = 71,
    kUp = 72,
    kPageUp = 73,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPageDown = 81,
    kInsert = 82,
    kDelete = 83,
    kF11 = 87,
    kF12 = 88,
};

// Letters of the US layout by scan code, for Ctrl and Alt combinations whose character the
// layout does not give.
constexpr std::string_view kQwertyRow1 = "qwertyuiop";
constexpr std::string_view kQwertyRow2 = "asdfghjkl";
constexpr std::string_view kQwertyRow3 = "zxcvbnm";

bool is_letter_key(uint8_t scan) {
    return (scan >= kLetterQ && scan <= kLetterP) || (scan >= kLetterA && scan <= kLetterL) ||
           (scan >= kLetterZ && scan <= kLetterM);
}

char us_letter(uint8_t scan) {
    if (scan >= kLetterQ && scan <= kLetterP) return kQwertyRow1[scan - kLetterQ];
    if (scan >= kLetterA && scan <= kLetterL) return kQwertyRow2[scan - kLetterA];
    return kQwertyRow3[scan - kLetterZ];
}

bool is_function_key(uint8_t scan) {
    return (scan >= kF1 && scan <= kF10) || scan == kF11 || scan == kF12;
}

// F1..F12 in one of the four shift states: plain, Shift, Ctrl, Alt.
uint8_t function_key_code(uint8_t scan, int shift_state) {
    static constexpr std::array<uint8_t, 4> kF1Base = {59, 84, 94, 104};
    static constexpr std::array<uint8_t, 4> kF11Base = {133, 135, 137, 139};
    if (scan == kF11 || scan == kF12) return kF11Base[shift_state] + (scan - kF11);
    return kF1Base[shift_state] + (scan - kF1);
}

constexpr TranslatedKey queued(uint8_t char_code, uint8_t scan_code) {
    return {{char_code, scan_code}, Queued::yes};
}
constexpr TranslatedKey not_queued(uint8_t scan_code) {
    return {{0, scan_code}, Queued::no};
}

TranslatedKey translate_alt(const KeyInput& in) {
    const uint8_t scan = in.scan_code;
    if (is_letter_key(scan)) return queued(0, scan);
    if (scan >= kDigit1 && scan <= kEquals) return queued(0, 118 + scan);  // 120..131
    if (is_function_key(scan)) return queued(0, function_key_code(scan, 3));
    if (scan == kSpace) return queued(' ', scan);
    // The enhanced keyboard's Alt codes of the grey keys; none of them is in the table of
    // extended keys, so they read as the empty text.
    switch (scan) {
        case kHome:
            return queued(0, 151);
        case kUp:
            return queued(0, 152);
        case kPageUp:
            return queued(0, 153);
        case kLeft:
            return queued(0, 155);
        case kRight:
            return queued(0, 157);
        case kEnd:
            return queued(0, 159);
        case kDown:
            return queued(0, 160);
        case kPageDown:
            return queued(0, 161);
        case kInsert:
            return queued(0, 162);
        case kDelete:
            return queued(0, 163);
        case kTab:
            return queued(0, 165);
        case 0:
            return not_queued(0);
        default:
            return queued(0, scan);  // Alt+Enter, Alt+Esc, Alt with punctuation
    }
}

TranslatedKey translate_ctrl(const KeyInput& in) {
    const uint8_t scan = in.scan_code;
    if (is_letter_key(scan)) {
        const uint8_t letter = (in.typed >= 'a' && in.typed <= 'z')   ? in.typed - 'a'
                               : (in.typed >= 'A' && in.typed <= 'Z') ? in.typed - 'A'
                                                                      : us_letter(scan) - 'a';
        return queued(letter + 1, scan);  // control characters 1..26
    }
    if (is_function_key(scan)) return queued(0, function_key_code(scan, 2));
    switch (scan) {
        case kDigit2:
            return queued(0, scan);  // the key that types NUL
        case kDigit6:
            return queued(30, scan);
        case kMinus:
            return queued(31, scan);
        case kBracketLeft:
            return queued(27, scan);
        case kBracketRight:
            return queued(29, scan);
        case kBackslash:
            return queued(28, scan);
        case kEnter:
            return queued(10, scan);
        case kBackspace:
            return queued(127, scan);
        case kEsc:
            return queued(27, scan);
        case kSpace:
            return queued(' ', scan);
        case kLeft:
            return queued(0, 115);
        case kRight:
            return queued(0, 116);
        case kEnd:
            return queued(0, 117);
        case kPageDown:
            return queued(0, 118);
        case kHome:
            return queued(0, 119);
        case kPageUp:
            return queued(0, 132);
        case kScanPrintScreen:
            return queued(0, 114);
        // Enhanced-keyboard codes outside the table of extended keys: they read as empty.
        case kUp:
            return queued(0, 141);
        case kDown:
            return queued(0, 145);
        case kInsert:
            return queued(0, 146);
        case kDelete:
            return queued(0, 147);
        case kTab:
            return queued(0, 148);
        default:
            return not_queued(scan);  // the BIOS keeps no entry for the rest
    }
}

TranslatedKey translate_plain(const KeyInput& in, int shift_state) {
    const uint8_t scan = in.scan_code;
    if (is_function_key(scan)) return queued(0, function_key_code(scan, shift_state));
    if (scan == kTab && shift_state == 1) return queued(0, kTab);
    if (in.typed != 0) return queued(in.typed, scan);
    switch (scan) {
        case kEsc:
            return queued(27, scan);
        case kBackspace:
            return queued(8, scan);
        case kTab:
            return queued(9, scan);
        case kEnter:
            return queued(13, scan);
        case kSpace:
            return queued(' ', scan);
        default:
            break;
    }
    if (scan >= kHome && scan <= kDelete) return queued(0, scan);  // arrows and the grey block
    return not_queued(scan);
}

}  // namespace

TranslatedKey translate_key(const KeyInput& in) {
    const uint8_t scan = in.scan_code;
    switch (scan) {
        // Shift, Ctrl, Alt and the lock keys change the keyboard's state and queue nothing;
        // Ctrl+Num Lock and Ctrl+Scroll Lock (Break) are taken by the keyboard service.
        case kCtrl:
        case kLeftShift:
        case kRightShift:
        case kAlt:
        case kCapsLock:
        case kNumLock:
        case kScrollLock:
        case kScanPause:  // Pause is Ctrl+Num Lock; Ctrl+Pause is Ctrl+Break
            return not_queued(scan);
        default:
            break;
    }
    if (in.modifiers & kModAlt) return translate_alt(in);
    if (in.modifiers & kModCtrl) return translate_ctrl(in);
    return translate_plain(in, (in.modifiers & kModShift) ? 1 : 0);
}

void deliver_key(const KeyInput& input) {
    const TranslatedKey key = translate_key(input);
    if (key.queued == Queued::yes) enqueue_key(key.event);
}

void reset_key_queue() {
    g_keys = {};
}

int key_queue_length() {
    return g_keys.length;
}

void enqueue_key(KeyEvent event) {
    if (g_keys.length == kKeyQueueCapacity)
        return;  // a full buffer drops the key, as the PC's does
    g_keys.events[(g_keys.head + g_keys.length) % kKeyQueueCapacity] = event;
    ++g_keys.length;
}

void discard_queued_keys() {
    g_keys.length = 0;
}

namespace {
// Scan codes of the keys whose NUL-prefixed text carries their scan code.
constexpr std::array<bool, 256> make_extended_table() {
    std::array<bool, 256> table{};
    for (int code : {72, 75, 77, 80, 71, 73, 79, 81, 82, 83, 15, 3})
        table[code] = true;
    for (int code = 114; code <= 119; ++code)
        table[code] = true;
    table[132] = true;
    for (int code = 59; code <= 68; ++code)
        table[code] = true;
    for (int code = 84; code <= 113; ++code)
        table[code] = true;
    for (int code = 133; code <= 140; ++code)
        table[code] = true;
    for (int code = 16; code <= 25; ++code)
        table[code] = true;
    for (int code = 30; code <= 38; ++code)
        table[code] = true;
    for (int code = 44; code <= 50; ++code)
        table[code] = true;
    for (int code = 120; code <= 131; ++code)
        table[code] = true;
    return table;
}
constexpr std::array<bool, 256> kExtendedKey = make_extended_table();
}  // namespace

Text poll_key() {
    if (g_keys.length == 0) return {};
    const KeyEvent event = g_keys.events[g_keys.head];
    g_keys.head = (g_keys.head + 1) % kKeyQueueCapacity;
    --g_keys.length;
    if (event.char_code != 0) return Text(1, static_cast<char>(event.char_code));
    if (kExtendedKey[event.scan_code]) {
        Text text(2, '\0');
        text[1] = static_cast<char>(event.scan_code);
        return text;
    }
    return {};  // consumed all the same
}

bool text_equal(std::string_view a, std::string_view b) {
    return a == b;
}

Text second_char(std::string_view text) {
    if (text.size() < 2) return {};
    return Text(1, text[1]);
}
