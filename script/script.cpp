/*
 * Turns the bytes of a script into key-downs at nanosecond times, and writes start times, key
 * times and key names in the form it reads. Bytes go from take through take_head, which holds back
 * the first 64 to judge the encoding, to take_lines, take_line and directive, which fills result_.
 * The first failure is kept in result_.error and ends the reading. finish comes last: it handles a
 * script shorter than 64 bytes and a last line without a newline, then moves the result out.
 * key_name searches a table built by running key_from_name over candidate names.
 */
#include "script/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <vector>

#include "message/printable.h"
#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

struct NamedKey {
    std::string_view name;
    ScanCode scan_code = ScanCode::none;
    // Joined to the modifiers of the name's prefixes, so that "shift" by itself already reads with
    // kModShift set.
    uint8_t modifiers = 0;
    uint8_t plain = 0;    // what the key types on a US keyboard
    uint8_t shifted = 0;  // and with Shift
};

// Keys named by a word; letters, digits and the function keys f1..f10 are handled apart. Among
// keys that queue nothing, the writer names a key without a name of its own by the first here.
constexpr std::array<NamedKey, 44> kNamedKeys = {{
    {"space", ScanCode::space},
    {"left", ScanCode::left},
    {"right", ScanCode::right},
    {"up", ScanCode::up},
    {"down", ScanCode::down},
    {"home", ScanCode::home},
    {"end", ScanCode::end},
    {"pgup", ScanCode::page_up},
    {"pgdn", ScanCode::page_down},
    {"ins", ScanCode::insert},
    {"del", ScanCode::delete_key},
    {"enter", ScanCode::enter},
    {"esc", ScanCode::escape},
    {"tab", ScanCode::tab},
    {"backspace", ScanCode::backspace},
    {"f11", ScanCode::f11},
    {"f12", ScanCode::f12},
    {"shift", ScanCode::left_shift, kModShift},
    {"ctrl", ScanCode::ctrl, kModCtrl},
    {"alt", ScanCode::alt, kModAlt},
    {"capslock", ScanCode::caps_lock},
    {"numlock", ScanCode::num_lock},
    {"scrolllock", ScanCode::scroll_lock},
    {"ctrl+break", ScanCode::pause, kModCtrl},
    {"ctrl+numlock", ScanCode::num_lock, kModCtrl},
    {"rshift", ScanCode::right_shift, kModShift},
    {"pause", ScanCode::pause},
    {"prtsc", ScanCode::print_screen},
    {"minus", ScanCode::minus, 0, '-', '_'},
    {"equals", ScanCode::equals, 0, '=', '+'},
    {"lbracket", ScanCode::left_bracket, 0, '[', '{'},
    {"rbracket", ScanCode::right_bracket, 0, ']', '}'},
    {"semicolon", ScanCode::semicolon, 0, ';', ':'},
    {"quote", ScanCode::apostrophe, 0, '\'', '"'},
    {"backquote", ScanCode::grave, 0, '`', '~'},
    {"backslash", ScanCode::backslash, 0, '\\', '|'},
    {"comma", ScanCode::comma, 0, ',', '<'},
    {"period", ScanCode::period, 0, '.', '>'},
    {"slash", ScanCode::slash, 0, '/', '?'},
    {"kpmul", ScanCode::keypad_multiply, 0, '*', '*'},
    {"kpminus", ScanCode::keypad_minus, 0, '-', '-'},
    {"kpplus", ScanCode::keypad_plus, 0, '+', '+'},
    {"kp5", ScanCode::keypad_5},
    {"iso", ScanCode::iso_backslash, 0, '\\', '|'},
}};

// The two names that hold a "+" of their own; they take no further modifiers.
bool is_combined_name(std::string_view name) {
    // Without this test key_from_name would strip "ctrl+" from "ctrl+break" and look up "break",
    // which is not a name.
    return name == "ctrl+break" || name == "ctrl+numlock";
}

// Scan codes of the letters a..z and the top-row digits 0..9.
constexpr std::array<ScanCode, 26> kLetterScan = {
    ScanCode::a, ScanCode::b, ScanCode::c, ScanCode::d, ScanCode::e, ScanCode::f, ScanCode::g,
    ScanCode::h, ScanCode::i, ScanCode::j, ScanCode::k, ScanCode::l, ScanCode::m, ScanCode::n,
    ScanCode::o, ScanCode::p, ScanCode::q, ScanCode::r, ScanCode::s, ScanCode::t, ScanCode::u,
    ScanCode::v, ScanCode::w, ScanCode::x, ScanCode::y, ScanCode::z};
constexpr std::array<ScanCode, 10> kDigitScan = {
    ScanCode::digit_0, ScanCode::digit_1, ScanCode::digit_2, ScanCode::digit_3, ScanCode::digit_4,
    ScanCode::digit_5, ScanCode::digit_6, ScanCode::digit_7, ScanCode::digit_8, ScanCode::digit_9};
// Indexed by the digit, so it starts with the character over 0: "shift+2" takes index 2, which is
// '@'.
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

// A character of code page 437 beyond ASCII, named by itself: a key that types it.
std::optional<uint8_t> cp437_character(std::string_view name) {
    const std::optional<uint32_t> point = single_code_point(name);
    if (!point) return std::nullopt;
    const uint8_t code = cp437_typed_char(*point);
    if (code < 0x80) return std::nullopt;  // ASCII keys have names of their own
    return code;
}

// Looks up a name whose prefixes are already stripped. The forms are tried in turn: one byte, f1
// to f10, the table of words, then a single character of code page 437.
std::optional<KeyInput> base_key(std::string_view name, uint8_t modifiers) {
    const bool shift = (modifiers & kModShift) != 0;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') {
            // Only Shift changes the character: "shift+a" types 'A', while "ctrl+a" keeps 'a' and
            // leaves the rest to the modifiers.
            const char typed = shift ? static_cast<char>(c - 'a' + 'A') : c;
            return KeyInput{kLetterScan[c - 'a'], modifiers, static_cast<uint8_t>(typed)};
        }
        if (c >= 'A' && c <= 'Z') {  // the letter with Shift
            // "A" and "shift+a" therefore give equal inputs, and key_name answers with whichever
            // comes first in its table.
            return KeyInput{kLetterScan[c - 'A'], static_cast<uint8_t>(modifiers | kModShift),
                            static_cast<uint8_t>(c)};
        }
        if (c >= '0' && c <= '9') {
            const char typed = shift ? kShiftedDigits[c - '0'] : c;
            return KeyInput{kDigitScan[c - '0'], modifiers, static_cast<uint8_t>(typed)};
        }
        // Punctuation is refused as a bare character and has to be spelled, "minus" for '-'.
        // Characters beyond ASCII take at least two bytes in UTF-8, so they do not end here.
        return std::nullopt;
    }
    if (name.size() >= 2 && name[0] == 'f' && name.size() <= 3) {
        int number = 0;
        const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
        // The whole rest of the name must be the number, without a leading zero: "f5" gives the
        // code of f1 plus 4, "f05" is refused here, and "f11" and "f12" fall through to the table,
        // which has their scan codes.
        if (ec == std::errc{} && end == name.data() + name.size() && number >= 1 && number <= 10 &&
            name[1] != '0') {
            return KeyInput{static_cast<ScanCode>(code_of(ScanCode::f1) + number - 1), modifiers,
                            0};
        }
    }
    for (const NamedKey& key : kNamedKeys) {
        if (key.name == name) {
            const uint8_t all = static_cast<uint8_t>(modifiers | key.modifiers);
            // The test is on the joined modifiers, so "shift+minus" types '_'. Entries that give
            // no characters yield 0 either way.
            return KeyInput{key.scan_code, all, (all & kModShift) ? key.shifted : key.plain};
        }
    }
    // Such a key has no scan code, only its character; the modifiers are passed on but do not
    // change what it types.
    if (const std::optional<uint8_t> code = cp437_character(name))
        return KeyInput{ScanCode::none, modifiers, *code};
    return std::nullopt;
}

// --- Times --------------------------------------------------------------------------------

enum class TimeRead : uint8_t { ok, malformed, too_large };

// Guards the number parsing below, since std::from_chars would accept a leading minus sign. An
// empty word fails, so both ".5" and "5." are malformed times.
bool all_digits(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// Milliseconds with at most six decimals, 0 to kScriptMaxTimeMs, as nanoseconds.
TimeRead read_time(std::string_view word, int64_t& out_ns) {
    // "4338.512731" splits into 4338 and 512731, which makes 4338 * 1,000,000 + 512,731 =
    // 4,338,512,731 ns. out_ns is written only when the result is ok.
    const size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : word.substr(point + 1);
    if (!all_digits(whole)) return TimeRead::malformed;
    if (point != std::string_view::npos &&
        (!all_digits(decimals) || decimals.size() > static_cast<size_t>(kScriptTimeDecimals)))
        return TimeRead::malformed;
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), ms);
    // A run of digits too long for 64 bits is still a well-formed number, so it is reported as too
    // large, not as malformed.
    if (ec == std::errc::result_out_of_range) return TimeRead::too_large;
    if (ec != std::errc{} || end != whole.data() + whole.size()) return TimeRead::malformed;
    int64_t fraction_ns = 0;
    // Missing decimals count as zeros: for "0.5" the loop takes 5 and then five zeros, giving
    // 500,000 ns.
    for (size_t i = 0; i < static_cast<size_t>(kScriptTimeDecimals); ++i)
        fraction_ns = fraction_ns * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
    // The limit itself is allowed, but not a fraction beyond it. Testing before the multiplication
    // keeps the product at or below 10^18, which fits in 64 bits.
    if (ms > kScriptMaxTimeMs || (ms == kScriptMaxTimeMs && fraction_ns > 0))
        return TimeRead::too_large;
    out_ns = ms * kNsPerMs + fraction_ns;
    return TimeRead::ok;
}

// Two decimal digits, at most max.
bool parse_field(std::string_view word, size_t at, int max, int& out) {
    if (at + 2 > word.size()) return false;
    const char a = word[at], b = word[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    // Stored before the range is checked, so out may hold a value above max when the result is
    // false.
    out = (a - '0') * 10 + (b - '0');
    return out <= max;
}

bool parse_time_of_day(std::string_view word, TimeOfDay& out) {
    // The length and the three separators fix the shape HH:MM:SS.cc, which is why the fields can
    // be read at offsets 0, 3, 6 and 9. On failure the earlier fields may already be overwritten.
    if (word.size() != 11 || word[2] != ':' || word[5] != ':' || word[8] != '.') return false;
    return parse_field(word, 0, 23, out.hours) && parse_field(word, 3, 59, out.minutes) &&
           parse_field(word, 6, 59, out.seconds) && parse_field(word, 9, 99, out.hundredths);
}

// The words are views into the line and last only as long as its bytes do. CR counts as a blank,
// so the CR of a CR LF line end does not stick to the last word, and runs of blanks make no empty
// words.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// --- Names of keys ------------------------------------------------------------------------

// What a key-down does for the game: whether it leaves an entry in the key queue, and the text
// that poll_key reads from that entry.
struct KeyEffect {
    Queued queued = Queued::no;
    Text text;
    bool operator==(const KeyEffect&) const = default;
};

KeyEffect effect_of(const KeyInput& input) {
    const TranslatedKey key = translate_key(input);
    // The default effect stands for every key-down that queues nothing, so two of them compare
    // equal whatever their keys are.
    if (key.queued == Queued::no) return {};
    return {Queued::yes, key_text(key.event)};
}

struct NameEntry {
    std::string name;
    KeyInput input;
    // Worked out when the table is built, so that key_name need not translate each entry again on
    // every search.
    KeyEffect effect;
};

// Every name the reader knows, once each, with the modifier prefixes in the writer's order:
// none first, so that "A" comes before "shift+a".
std::vector<NameEntry> make_name_table() {
    std::vector<std::string> bases;
    for (char c = 'a'; c <= 'z'; ++c)
        bases.emplace_back(1, c);
    for (char c = 'A'; c <= 'Z'; ++c)
        bases.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c)
        bases.emplace_back(1, c);
    for (char f = '1'; f <= '9'; ++f)
        bases.push_back(std::string{'f', f});
    bases.emplace_back("f10");
    for (const NamedKey& key : kNamedKeys)
        bases.emplace_back(key.name);
    for (size_t code = 0x80; code < kCp437Unicode.size(); ++code)
        bases.push_back(utf8_of(kCp437Unicode[code]));
    // The order decides which name wins: key_name takes the first entry that fits, so plain names
    // are preferred to prefixed ones.
    static constexpr std::array<std::string_view, 8> kPrefixes = {
        "", "shift+", "ctrl+", "alt+", "shift+ctrl+", "shift+alt+", "ctrl+alt+", "shift+ctrl+alt+"};
    std::vector<NameEntry> table;
    for (std::string_view prefix : kPrefixes) {
        for (const std::string& base : bases) {
            if (!prefix.empty() && is_combined_name(base)) continue;
            std::string name = std::string(prefix) + base;
            // The name goes through the reader itself, so an entry holds exactly the input the
            // name reads back as. A name the reader refuses gets no entry and cannot be written.
            const std::optional<KeyInput> input = key_from_name(name);
            if (!input) continue;
            table.push_back({std::move(name), *input, effect_of(*input)});
        }
    }
    return table;
}

const std::vector<NameEntry>& name_table() {
    // Built on the first call and unchanged afterwards, so pointers to its entries stay valid.
    static const std::vector<NameEntry> table = make_name_table();
    return table;
}

}  // namespace

std::optional<KeyInput> key_from_name(std::string_view name) {
    if (is_combined_name(name)) return base_key(name, 0);
    uint8_t modifiers = 0;
    // Prefixes are taken in any order and may repeat: "alt+shift+x" reads the same as
    // "shift+alt+x". A lone "shift" has no "+", so it stays whole and is found as a key.
    for (;;) {
        if (name.starts_with("shift+")) {
            modifiers |= kModShift;
            name.remove_prefix(6);
        } else if (name.starts_with("ctrl+")) {
            modifiers |= kModCtrl;
            name.remove_prefix(5);
        } else if (name.starts_with("alt+")) {
            modifiers |= kModAlt;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    return base_key(name, modifiers);
}

// One pass looks for three grades of match: an entry with the very same input, which ends the
// search at once; the first with the same effect on the same physical key; and the first with the
// same effect on any key.
std::optional<std::string> key_name(const KeyInput& input) {
    const KeyEffect wanted = effect_of(input);
    const NameEntry* same_key = nullptr;
    const NameEntry* same_effect = nullptr;
    for (const NameEntry& entry : name_table()) {
        if (entry.input == input) return entry.name;
        if (entry.effect != wanted) continue;
        // Inputs without a scan code are left out because sharing ScanCode::none does not mean
        // sharing a physical key.
        if (same_key == nullptr && input.scan_code != ScanCode::none &&
            entry.input.scan_code == input.scan_code)
            same_key = &entry;
        if (same_effect == nullptr) same_effect = &entry;
    }
    if (same_key != nullptr) return same_key->name;
    if (same_effect != nullptr) return same_effect->name;
    return std::nullopt;
}

std::string script_time(int64_t time_ns) {
    char text[40];
    // For 4,338,512,731 ns this gives 4338 and a fraction of 512,731. The time is expected to be 0
    // or more, since a negative one would leave a negative fraction.
    const int64_t ms = time_ns / kNsPerMs;
    int64_t fraction_ns = time_ns % kNsPerMs;
    if (fraction_ns == 0) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(ms));
        return text;
    }
    int decimals = kScriptTimeDecimals;
    // Drops trailing zeros and counts the decimals left. The loop ends because the fraction is not
    // 0 here: 500,000 becomes 5 with one decimal, written ".5".
    while (fraction_ns % 10 == 0) {
        fraction_ns /= 10;
        --decimals;
    }
    // The width puts back the leading zeros that the number has lost: a fraction of 1,000 ns is
    // reduced to 1 with three decimals and must be written ".001", not ".1".
    std::snprintf(text, sizeof text, "%lld.%0*lld", static_cast<long long>(ms), decimals,
                  static_cast<long long>(fraction_ns));
    return text;
}

std::string script_start_line(const TimeOfDay& start_time) {
    char text[32];
    // Two digits a field, because parse_time_of_day accepts no other width.
    std::snprintf(text, sizeof text, "start %02d:%02d:%02d.%02d\n", start_time.hours,
                  start_time.minutes, start_time.seconds, start_time.hundredths);
    return text;
}

std::string script_key_line(int64_t time_ns, std::string_view name) {
    // The name goes in as it is, so it must be one word that key_from_name reads; key_name gives
    // such names.
    return "key " + script_time(time_ns) + " " + std::string(name) + "\n";
}

// --- Reading ------------------------------------------------------------------------------

namespace {

// The first bytes looked at for the encoding: enough to see UTF-16 without a byte order mark.
constexpr size_t kHeadBytes = 64;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// What the first bytes say of an encoding the reader does not take, or nothing.
std::optional<std::string> foreign_encoding(std::string_view head) {
    const auto starts = [&](std::string_view mark) { return head.starts_with(mark); };
    using namespace std::string_view_literals;
    // UTF-32 is tested first because its little-endian mark begins with the UTF-16 mark FF FE. The
    // sv literals keep the NUL bytes, at which a plain C string would end.
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv))
        return "the file is UTF-32: save it as UTF-8";
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return "the file is UTF-16: save it as UTF-8";
    // Without a mark, text in UTF-16 has a NUL in every other byte: the high or the low half of
    // each ASCII character.
    const size_t pairs = head.size() / 2;
    // With no pair to look at, both flags below would stay true and an empty script would be
    // called UTF-16.
    if (pairs == 0) return std::nullopt;
    bool little = true, big = true;
    for (size_t i = 0; i < pairs; ++i) {
        const char first = head[2 * i], second = head[2 * i + 1];
        // Every pair has to fit: "k\0e\0" is little-endian and "\0k\0e" big-endian, while a single
        // pair of two ordinary characters rules out both.
        little = little && first != '\0' && second == '\0';
        big = big && first == '\0' && second != '\0';
    }
    if (little || big) return "the file is UTF-16: save it as UTF-8";
    return std::nullopt;
}

// What is wrong with the bytes of a line as text, before its words are read: a NUL byte, or a
// CR that ends a line without an LF in a line of text (a CR before the LF, or before blanks
// only, is a line end of another system and is passed over). Other control characters make no
// text with old line ends: the words that hold them are named, escaped.
std::optional<std::string> text_fault(std::string_view line) {
    if (line.find('\0') != std::string_view::npos)
        return "the line holds a NUL byte: a script is plain text";
    // "key 1 a\r" passes, since only blanks follow the CR, but "key 1 a\rkey 2 b" is two lines of
    // text run together and is a fault.
    const size_t cr = line.find('\r');
    if (cr == std::string_view::npos ||
        line.find_first_not_of(" \t\r", cr) == std::string_view::npos)
        return std::nullopt;
    const bool other_controls = std::any_of(line.begin(), line.end(), [](char c) {
        return (static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F;
    });
    if (other_controls) return std::nullopt;
    return "the lines end in CR alone: save the file with LF (or CR LF) line ends";
}

}  // namespace

// Empties the keys so that a bad script leaves nothing to run, and returns false so that callers
// can report and stop in one statement. The callers stop after an error, which is what keeps the
// first one.
bool ScriptParser::fail(int line, std::string message) {
    result_.script.keys = {};
    result_.error = ScriptError{line, std::move(message)};
    return false;
}

bool ScriptParser::take(std::string_view bytes) {
    if (result_.error) return false;
    try {
        // Cannot wrap below zero, because bytes_taken_ grows only by what has been cut to this
        // room.
        const size_t room = kScriptMaxBytes - bytes_taken_;
        const bool too_large = bytes.size() > room;
        // The bytes that still fit are read before the size is reported, so an error in a line
        // within the limit is named first, however the input was divided into calls.
        if (too_large) bytes = bytes.substr(0, room);
        bytes_taken_ += bytes.size();
        if (!head_taken_) {
            // The head may fill over several calls. Until it is full it swallows everything given,
            // which leaves nothing for take_lines below.
            const size_t wanted = std::min(kHeadBytes - head_.size(), bytes.size());
            head_.append(bytes.substr(0, wanted));
            bytes.remove_prefix(wanted);
            if (head_.size() == kHeadBytes && !take_head()) return false;
        }
        if (!take_lines(bytes)) return false;
        if (too_large) {
            ScriptError error = script_too_large();
            return fail(error.line, std::move(error.message));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return fail(line_number_, "out of memory");
    }
}

ParsedScript ScriptParser::finish() {
    try {
        // A script shorter than kHeadBytes is still waiting in head_, as take only passes on a
        // full head.
        if (!result_.error && !head_taken_) take_head();
        // Whatever is pending now is a last line without a newline, which counts like any other.
        if (!result_.error && !pending_.empty()) {
            const std::string last = std::move(pending_);
            pending_.clear();
            take_line(last);
        }
    } catch (const std::bad_alloc&) {
        fail(line_number_, "out of memory");
    }
    // Moves the result out, so the parser is spent after this call.
    return std::move(result_);
}

bool ScriptParser::take_head() {
    head_taken_ = true;
    std::string_view head = head_;
    if (std::optional<std::string> foreign = foreign_encoding(head))
        return fail(0, std::move(*foreign));
    if (head.starts_with(kUtf8Mark)) head.remove_prefix(kUtf8Mark.size());
    const bool taken = take_lines(head);
    // Cleared only now, because the view read above points into it.
    head_ = {};
    return taken;
}

// Cuts the bytes into lines, carrying an unfinished one in pending_ from call to call. For
// example, "key 1" and then " a\n" reach take_line as the single line "key 1 a".
bool ScriptParser::take_lines(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t newline = bytes.find('\n');
        const std::string_view part = bytes.substr(0, newline);
        if (newline == std::string_view::npos) {
            // A line not ended yet: kept, up to one byte past the longest a line may be.
            const size_t room = kScriptMaxLineBytes + 1 - pending_.size();
            pending_.append(part.substr(0, room));
            // One byte over the limit is proof enough, so take_line is called at once to report
            // the error instead of storing more of the line.
            if (pending_.size() > kScriptMaxLineBytes) return take_line(pending_);
            return true;
        }
        bytes.remove_prefix(newline + 1);
        bool taken = false;
        if (pending_.empty()) {
            taken = take_line(part);
        } else {
            // Cut in the same way: a line over the limit keeps one byte too many, so take_line
            // still sees that it is too long.
            pending_.append(part.substr(0, kScriptMaxLineBytes + 1 - pending_.size()));
            taken = take_line(pending_);
            // Must come after take_line, which reads the line in place.
            pending_.clear();
        }
        if (!taken) return false;
    }
    return true;
}

bool ScriptParser::take_line(std::string_view line) {
    // Counts blank and comment lines too, so that errors carry the line number an editor shows.
    ++line_number_;
    const bool too_long = line.size() > kScriptMaxLineBytes;
    // Looked for before the length is reported: a file with CR line ends arrives as one huge line,
    // and the message about line ends says more than one about its length.
    if (std::optional<std::string> fault = text_fault(line.substr(0, kScriptMaxLineBytes + 1)))
        return fail(line_number_, std::move(*fault));
    if (too_long) {
        return fail(line_number_,
                    "the line is longer than " + std::to_string(kScriptMaxLineBytes) + " bytes");
    }
    return directive(line);
}

bool ScriptParser::directive(std::string_view line) {
    const int at = line_number_;
    // The message for a time word that does not read, or a step of 0.
    auto bad_time = [&](std::string_view what, std::string_view word, TimeRead read) {
        if (read == TimeRead::too_large) {
            return fail(at, "the " + std::string(what) + " " + quote(word) +
                                " is too large (at most " + std::to_string(kScriptMaxTimeMs) +
                                " ms)");
        }
        return fail(at, "malformed " + std::string(what) + " " + quote(word) +
                            " (milliseconds with at most " + std::to_string(kScriptTimeDecimals) +
                            " decimals" + (what == "step" ? ", more than 0)" : ")"));
    };
    // Tested before the comment is cut off, so that take_check_line gets the line whole. It
    // answers with an empty string when it accepts the line.
    if (is_check_line(line)) {
        std::string error = take_check_line(line, at == 1, result_.check);
        return error.empty() || fail(at, std::move(error));
    }
    // A '#' starts a comment wherever it stands, so no word can contain one; the key that types it
    // is written "shift+3".
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) return true;
    // Blank and comment lines have already returned, so they may still follow the end of a
    // recording, but a directive may not.
    if (result_.check.end) return fail(at, "a line after the recording's last line");

    const std::string_view directive = words[0];
    if (directive == "start") {
        if (words.size() != 2) return fail(at, "expected: start HH:MM:SS.cc");
        if (start_given_) return fail(at, "the start time is given twice");
        if (!parse_time_of_day(words[1], result_.script.start_time)) {
            return fail(at, "malformed time of day " + quote(words[1]) + " (expected HH:MM:SS.cc)");
        }
        start_given_ = true;
    } else if (directive == "key" || directive == "repeat") {
        const bool repeat = directive == "repeat";
        if (words.size() != (repeat ? 5u : 3u)) {
            return fail(at, repeat ? "expected: repeat T0 T1 STEP NAME" : "expected: key T NAME");
        }
        // With these defaults a "key" is a repeat of one: the last time equals the first, and 0 /
        // 1 + 1 gives a count of 1.
        int64_t first_ns = 0, last_ns = 0, step_ns = 1;
        if (const TimeRead read = read_time(words[1], first_ns); read != TimeRead::ok)
            return bad_time("time", words[1], read);
        last_ns = first_ns;
        if (repeat) {
            if (const TimeRead read = read_time(words[2], last_ns); read != TimeRead::ok)
                return bad_time("time", words[2], read);
            if (const TimeRead read = read_time(words[3], step_ns); read != TimeRead::ok)
                return bad_time("step", words[3], read);
            // A step of 0 reads as a time, but it would divide by zero in the count below.
            if (step_ns == 0) return bad_time("step", words[3], TimeRead::malformed);
            if (last_ns < first_ns) return fail(at, "the repeat ends before it starts");
        }
        const std::string_view name = words.back();
        const std::optional<KeyInput> key = key_from_name(name);
        if (!key) return fail(at, "unknown key name " + quote(name));
        std::vector<ScriptedKey>& keys = result_.script.keys;
        // Both ends count when the step lands on them: "repeat 0 100 30" gives 100 / 30 + 1 = 4
        // key-downs, at 0, 30, 60 and 90 ms.
        const int64_t count = (last_ns - first_ns) / step_ns + 1;
        // Checked before anything is added, so a tiny step cannot fill memory first. The
        // subtraction cannot wrap, as this check keeps the keys at or below the limit.
        if (count > static_cast<int64_t>(kScriptMaxKeys - keys.size())) {
            return fail(at, "more than " + std::to_string(kScriptMaxKeys) + " key-downs");
        }
        // The sum stays within 64 bits, since neither the time nor the step exceeds 10^18. Keys
        // are stored in the order of the lines and are not sorted by time here.
        for (int64_t t = first_ns; t <= last_ns; t += step_ns) {
            keys.push_back({t, *key});
        }
    } else {
        return fail(at, "unknown directive " + quote(directive));
    }
    return true;
}

static_assert(kRecordedEndMaxMs == kScriptMaxTimeMs, "a recording ends within a script's times");

ScriptError script_too_large() {
    return {0, "the script is larger than " + std::to_string(kScriptMaxMiB) + " MiB"};
}

ParsedScript parse_script(std::string_view text) {
    ScriptParser parser;
    // The result can be ignored, because finish returns the error that take recorded.
    parser.take(text);
    return parser.finish();
}
