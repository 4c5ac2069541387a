/*
 * Turns key-downs into the pairs of character and scan code that a PC's BIOS would queue, and
 * hands them out as text. queue_key passes its input through translate_key, which picks the Alt,
 * Ctrl or plain translation, and pushes the result onto g_keys unless it is marked as not queued.
 * poll_key takes an entry off and key_text renders it as empty, one character, or NUL and a scan
 * code. Translation itself touches no shared state, so translate_key can be called without
 * affecting the queue.
 */
#include "runtime/keyboard.h"

#include <array>

#include "runtime/ring_buffer.h"

namespace {

// The PC's type-ahead buffer: a ring of at most kKeyQueueCapacity pending events.
RingBuffer<KeyEvent, kKeyQueueCapacity> g_keys;

// Letters of the US layout by scan code, for Ctrl and Alt combinations whose character the
// layout does not give.
constexpr std::string_view kQwertyRow1 = "qwertyuiop";
constexpr std::string_view kQwertyRow2 = "asdfghjkl";
constexpr std::string_view kQwertyRow3 = "zxcvbnm";

// Relies on the scan codes of each letter row being consecutive from left to right; us_letter
// indexes its strings by the same ranges.
bool is_letter_key(ScanCode scan) {
    return (scan >= ScanCode::q && scan <= ScanCode::p) ||
           (scan >= ScanCode::a && scan <= ScanCode::l) ||
           (scan >= ScanCode::z && scan <= ScanCode::m);
}

// Call it only for a key that is_letter_key accepts: any other falls through to the last line and
// indexes outside the string. The key one code after q gives 'w'.
char us_letter(ScanCode scan) {
    if (scan >= ScanCode::q && scan <= ScanCode::p)
        return kQwertyRow1[code_of(scan) - code_of(ScanCode::q)];
    if (scan >= ScanCode::a && scan <= ScanCode::l)
        return kQwertyRow2[code_of(scan) - code_of(ScanCode::a)];
    return kQwertyRow3[code_of(scan) - code_of(ScanCode::z)];
}

// f11 and f12 are tested apart because their scan codes do not follow on from f10's.
bool is_function_key(ScanCode scan) {
    return (scan >= ScanCode::f1 && scan <= ScanCode::f10) || scan == ScanCode::f11 ||
           scan == ScanCode::f12;
}

// F1..F12 in one of the four shift states: plain, Shift, Ctrl, Alt.
uint8_t function_key_code(ScanCode scan, int shift_state) {
    // The code of F1 in each shift state, with the other keys counted up from it: Ctrl+F3 is 94 +
    // 2 = 96, and Alt+F12 is 139 + 1 = 140. shift_state must be 0..3. The codes that come out,
    // 59..68, 84..113 and 133..140, must stay marked in make_extended_table, or the keys would
    // read as empty text.
    static constexpr std::array<uint8_t, 4> kF1Base = {59, 84, 94, 104};
    static constexpr std::array<uint8_t, 4> kF11Base = {133, 135, 137, 139};
    if (scan == ScanCode::f11 || scan == ScanCode::f12)
        return kF11Base[shift_state] + (code_of(scan) - code_of(ScanCode::f11));
    return kF1Base[shift_state] + (code_of(scan) - code_of(ScanCode::f1));
}

// A char_code of 0 says that the key is told by its scan code alone, which key_text then looks up
// in kExtendedKey.
constexpr TranslatedKey queued(uint8_t char_code, uint8_t scan_code) {
    return {{char_code, scan_code}, Queued::yes};
}
// The scan code is kept in the result so that a caller of translate_key still sees which key it
// was.
constexpr TranslatedKey not_queued(uint8_t scan_code) {
    return {{0, scan_code}, Queued::no};
}

// The typed character is ignored here: with Alt held, a letter is queued as character 0 and its
// scan code, whatever the layout makes of it.
TranslatedKey translate_alt(const KeyInput& in) {
    const ScanCode scan = in.scan_code;
    if (is_letter_key(scan)) return queued(0, code_of(scan));
    // The digit row's scan codes run from 2 for the 1 key to 13 for the equals key, hence
    // 120..131.
    if (scan >= ScanCode::digit_1 && scan <= ScanCode::equals)
        return queued(0, 118 + code_of(scan));  // 120..131
    if (is_function_key(scan)) return queued(0, function_key_code(scan, 3));
    if (scan == ScanCode::space) return queued(' ', code_of(scan));
    // The enhanced keyboard's Alt codes of the grey keys; none of them is in the table of
    // extended keys, so they read as the empty text.
    switch (scan) {
        case ScanCode::home:
            return queued(0, 151);
        case ScanCode::up:
            return queued(0, 152);
        case ScanCode::page_up:
            return queued(0, 153);
        case ScanCode::left:
            return queued(0, 155);
        case ScanCode::right:
            return queued(0, 157);
        case ScanCode::end:
            return queued(0, 159);
        case ScanCode::down:
            return queued(0, 160);
        case ScanCode::page_down:
            return queued(0, 161);
        case ScanCode::insert:
            return queued(0, 162);
        case ScanCode::delete_key:
            return queued(0, 163);
        case ScanCode::tab:
            return queued(0, 165);
        case ScanCode::none:
            return not_queued(0);
        // These still take up a queue entry. Enter's scan code 28, for one, is not in
        // kExtendedKey, so poll_key removes the entry and returns empty text.
        default:
            return queued(0, code_of(scan));  // Alt+Enter, Alt+Esc, Alt with punctuation
    }
}

TranslatedKey translate_ctrl(const KeyInput& in) {
    const ScanCode scan = in.scan_code;
    if (is_letter_key(scan)) {
        // The letter the layout typed comes before the key's position, so where the q key types
        // 'a', Ctrl with it gives 1 and not 17. us_letter steps in when typed holds no letter. A
        // typed 'c' gives 2 here and is queued as 3.
        const uint8_t letter = (in.typed >= 'a' && in.typed <= 'z')   ? in.typed - 'a'
                               : (in.typed >= 'A' && in.typed <= 'Z') ? in.typed - 'A'
                                                                      : us_letter(scan) - 'a';
        return queued(letter + 1, code_of(scan));  // control characters 1..26
    }
    if (is_function_key(scan)) return queued(0, function_key_code(scan, 2));
    switch (scan) {
        // Character 0 with scan code 3, which is in kExtendedKey, so it reads as NUL followed by
        // character 3.
        case ScanCode::digit_2:
            return queued(0, code_of(scan));  // the key that types NUL
        case ScanCode::digit_6:
            return queued(30, code_of(scan));
        case ScanCode::minus:
            return queued(31, code_of(scan));
        case ScanCode::left_bracket:
            return queued(27, code_of(scan));
        case ScanCode::right_bracket:
            return queued(29, code_of(scan));
        case ScanCode::backslash:
            return queued(28, code_of(scan));
        case ScanCode::enter:
            return queued(10, code_of(scan));
        case ScanCode::backspace:
            return queued(127, code_of(scan));
        case ScanCode::escape:
            return queued(27, code_of(scan));
        case ScanCode::space:
            return queued(' ', code_of(scan));
        // The codes from here to print_screen, 114..119 and 132, are all in kExtendedKey and read
        // as two characters.
        case ScanCode::left:
            return queued(0, 115);
        case ScanCode::right:
            return queued(0, 116);
        case ScanCode::end:
            return queued(0, 117);
        case ScanCode::page_down:
            return queued(0, 118);
        case ScanCode::home:
            return queued(0, 119);
        case ScanCode::page_up:
            return queued(0, 132);
        case ScanCode::print_screen:
            return queued(0, 114);
        // Enhanced-keyboard codes outside the table of extended keys: they read as empty.
        case ScanCode::up:
            return queued(0, 141);
        case ScanCode::down:
            return queued(0, 145);
        case ScanCode::insert:
            return queued(0, 146);
        case ScanCode::delete_key:
            return queued(0, 147);
        case ScanCode::tab:
            return queued(0, 148);
        default:
            return not_queued(code_of(scan));  // the BIOS keeps no entry for the rest
    }
}

// shift_state is 0 or 1 here, as translate_key has already sent Alt and Ctrl elsewhere. The order
// of the tests matters: function keys and Shift+Tab go before the typed character, since a tab
// character in typed would otherwise make Shift+Tab look like plain Tab.
TranslatedKey translate_plain(const KeyInput& in, int shift_state) {
    const ScanCode scan = in.scan_code;
    if (is_function_key(scan)) return queued(0, function_key_code(scan, shift_state));
    if (scan == ScanCode::tab && shift_state == 1) return queued(0, code_of(ScanCode::tab));
    if (in.typed != 0) return queued(in.typed, code_of(scan));
    // Reached only when no character came with the key; these keys have a fixed one all the same.
    switch (scan) {
        case ScanCode::escape:
            return queued(27, code_of(scan));
        case ScanCode::backspace:
            return queued(8, code_of(scan));
        case ScanCode::tab:
            return queued(9, code_of(scan));
        case ScanCode::enter:
            return queued(13, code_of(scan));
        case ScanCode::space:
            return queued(' ', code_of(scan));
        default:
            break;
    }
    // The range is 71..83. It also spans 74, 76 and 78, which kExtendedKey leaves out, so those
    // are queued but read as empty text.
    if (scan >= ScanCode::home && scan <= ScanCode::delete_key)
        return queued(0, code_of(scan));  // arrows and the grey block
    return not_queued(code_of(scan));
}

}  // namespace

TranslatedKey translate_key(const KeyInput& in) {
    const ScanCode scan = in.scan_code;
    switch (scan) {
        // Shift, Ctrl, Alt and the lock keys change the keyboard's state and queue nothing;
        // Ctrl+Num Lock and Ctrl+Scroll Lock (Break) are taken by the keyboard service.
        case ScanCode::ctrl:
        case ScanCode::left_shift:
        case ScanCode::right_shift:
        case ScanCode::alt:
        case ScanCode::caps_lock:
        case ScanCode::num_lock:
        case ScanCode::scroll_lock:
        case ScanCode::pause:  // Pause is Ctrl+Num Lock; Ctrl+Pause is Ctrl+Break
            return not_queued(code_of(scan));
        default:
            break;
    }
    // The first modifier that matches decides: Ctrl+Alt counts as Alt, and Shift is looked at only
    // when neither is held.
    if (in.modifiers & kModAlt) return translate_alt(in);
    if (in.modifiers & kModCtrl) return translate_ctrl(in);
    return translate_plain(in, (in.modifiers & kModShift) ? 1 : 0);
}

void queue_key(const KeyInput& input) {
    const TranslatedKey key = translate_key(input);
    if (key.queued == Queued::no) return;
    g_keys.push(key.event);  // a full buffer drops it, as the PC's does
}

void reset_key_queue() {
    g_keys.clear();
}

// Counts entries, not readable characters: a key that will read as empty text is included until
// poll_key takes it.
int key_queue_length() {
    return static_cast<int>(g_keys.size());
}

void discard_queued_keys() {
    g_keys.clear();
}

namespace {
// Scan codes of the keys whose NUL-prefixed text carries their scan code.
constexpr std::array<bool, 256> make_extended_table() {
    // Indexed by the scan code of a queued event, so it must agree with the codes that the
    // translate functions queue with character 0. A code added there but not here reads as empty
    // text.
    std::array<bool, 256> table{};
    // The arrows, the grey block from Home to Delete, then Shift+Tab (15) and Ctrl+2 (3).
    for (int code : {72, 75, 77, 80, 71, 73, 79, 81, 82, 83, 15, 3})
        table[code] = true;
    for (int code = 114; code <= 119; ++code)
        table[code] = true;
    table[132] = true;
    // Plain F1..F10; the next two loops add their Shift, Ctrl and Alt codes and then F11 and F12
    // in all four states.
    for (int code = 59; code <= 68; ++code)
        table[code] = true;
    for (int code = 84; code <= 113; ++code)
        table[code] = true;
    for (int code = 133; code <= 140; ++code)
        table[code] = true;
    // The three letter rows, as Alt queues them.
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

// Empty text means either that nothing was queued or that the key taken has no text;
// key_queue_length, asked beforehand, tells the two apart.
Text poll_key() {
    const std::optional<KeyEvent> event = g_keys.pop();
    if (!event) return {};
    return key_text(*event);
}

// A character wins over the scan code: {'a', 30} gives "a", while {0, 72} gives NUL and 'H', the
// character numbered 72.
Text key_text(const KeyEvent& event) {
    if (event.char_code != 0) return Text(1, static_cast<char>(event.char_code));
    if (kExtendedKey[event.scan_code]) {
        // Built by length, since a string made from a C literal would end at the leading NUL.
        Text text(2, '\0');
        text[1] = static_cast<char>(event.scan_code);
        return text;
    }
    return {};  // consumed all the same
}

bool text_equal(std::string_view a, std::string_view b) {
    return a == b;
}

// For a two-character text from key_text this is the scan code as a character; ordinary keys and
// empty text give empty text.
Text second_char(std::string_view text) {
    if (text.size() < 2) return {};
    return Text(1, text[1]);
}
