/*
 * Turns script text into a start time and a list of timed key-downs, or into the first error with
 * its line number. parse_script cuts the text into lines and split_words cuts a line into words;
 * the first word picks the directive, and parse_time_of_day, parse_ms and key_from_name read the
 * others. key_from_name strips modifier prefixes and hands what is left to base_key. The words are
 * views into the caller's text, which has to stay alive until parsing returns; error messages copy
 * the words they quote.
 */
#include "platform/headless/script.h"

#include <array>
#include <charconv>
#include <vector>

namespace {

// The modifiers here are added to those from prefixes, so that "shift" by itself comes out with
// kModShift set.
struct NamedKey {
    std::string_view name;
    ScanCode scan_code;
    uint8_t modifiers;
};

// Keys named by a word; letters and digits are handled apart.
constexpr std::array<NamedKey, 25> kNamedKeys = {{
    {"space", ScanCode::space, 0},
    {"left", ScanCode::left, 0},
    {"right", ScanCode::right, 0},
    {"up", ScanCode::up, 0},
    {"down", ScanCode::down, 0},
    {"home", ScanCode::home, 0},
    {"end", ScanCode::end, 0},
    {"pgup", ScanCode::page_up, 0},
    {"pgdn", ScanCode::page_down, 0},
    {"ins", ScanCode::insert, 0},
    {"del", ScanCode::delete_key, 0},
    {"enter", ScanCode::enter, 0},
    {"esc", ScanCode::escape, 0},
    {"tab", ScanCode::tab, 0},
    {"backspace", ScanCode::backspace, 0},
    {"f11", ScanCode::f11, 0},
    {"f12", ScanCode::f12, 0},
    {"shift", ScanCode::left_shift, kModShift},
    {"ctrl", ScanCode::ctrl, kModCtrl},
    {"alt", ScanCode::alt, kModAlt},
    {"capslock", ScanCode::caps_lock, 0},
    {"numlock", ScanCode::num_lock, 0},
    {"scrolllock", ScanCode::scroll_lock, 0},
    {"ctrl+break", ScanCode::pause, kModCtrl},
    {"ctrl+numlock", ScanCode::num_lock, kModCtrl},
}};

// Scan codes of the letters a..z and the top-row digits 0..9.
constexpr std::array<ScanCode, 26> kLetterScan = {
    ScanCode::a, ScanCode::b, ScanCode::c, ScanCode::d, ScanCode::e, ScanCode::f, ScanCode::g,
    ScanCode::h, ScanCode::i, ScanCode::j, ScanCode::k, ScanCode::l, ScanCode::m, ScanCode::n,
    ScanCode::o, ScanCode::p, ScanCode::q, ScanCode::r, ScanCode::s, ScanCode::t, ScanCode::u,
    ScanCode::v, ScanCode::w, ScanCode::x, ScanCode::y, ScanCode::z};
constexpr std::array<ScanCode, 10> kDigitScan = {
    ScanCode::digit_0, ScanCode::digit_1, ScanCode::digit_2, ScanCode::digit_3, ScanCode::digit_4,
    ScanCode::digit_5, ScanCode::digit_6, ScanCode::digit_7, ScanCode::digit_8, ScanCode::digit_9};
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

// A single character has to be a letter or digit, f1 to f10 are computed, and other names are
// looked up in kNamedKeys. Letters and digits carry the character they type: "5" with kModShift
// gives '%', while "a" with kModCtrl alone still gives 'a'. The other keys carry 0.
std::optional<KeyInput> base_key(std::string_view name, uint8_t modifiers) {
    const bool shift = (modifiers & kModShift) != 0;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') {
            const char typed = shift ? static_cast<char>(c - 'a' + 'A') : c;
            return KeyInput{kLetterScan[c - 'a'], modifiers, static_cast<uint8_t>(typed)};
        }
        if (c >= 'A' && c <= 'Z') {  // the letter with Shift
            return KeyInput{kLetterScan[c - 'A'], static_cast<uint8_t>(modifiers | kModShift),
                            static_cast<uint8_t>(c)};
        }
        if (c >= '0' && c <= '9') {
            const char typed = shift ? kShiftedDigits[c - '0'] : c;
            return KeyInput{kDigitScan[c - '0'], modifiers, static_cast<uint8_t>(typed)};
        }
        return std::nullopt;
    }
    if (name.size() >= 2 && name[0] == 'f' && name.size() <= 3) {
        int number = 0;
        const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
        // All that follows the f must be a number from 1 to 10 without a leading zero, so "f01"
        // names no key, while "f11" and "f12" fall through to the table.
        if (ec == std::errc{} && end == name.data() + name.size() && number >= 1 && number <= 10 &&
            name[1] != '0') {
            // Needs the codes of f1 to f10 to be consecutive: "f3" gives the code of f1 plus 2.
            return KeyInput{static_cast<ScanCode>(code_of(ScanCode::f1) + number - 1), modifiers,
                            0};
        }
    }
    for (const NamedKey& key : kNamedKeys) {
        if (key.name == name) {
            return KeyInput{key.scan_code, static_cast<uint8_t>(modifiers | key.modifiers), 0};
        }
    }
    return std::nullopt;
}

bool parse_ms(std::string_view word, int64_t& out) {
    // kScriptMaxTimeMs has 13 digits, so a longer word is refused before it is converted; raising
    // that limit to more digits means raising this one too.
    if (word.empty() || word.size() > 13) return false;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size() || value < 0 ||
        value > kScriptMaxTimeMs) {
        return false;
    }
    out = value;
    return true;
}

// Two decimal digits, at most max.
bool parse_field(std::string_view word, size_t at, int max, int& out) {
    if (at + 2 > word.size()) return false;
    const char a = word[at], b = word[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    out = (a - '0') * 10 + (b - '0');
    return out <= max;
}

// The fixed length puts the fields at 0, 3, 6 and 9: "09:30:15.50" gives 9, 30, 15 and 50. On
// failure out may already hold some of the fields.
bool parse_time_of_day(std::string_view word, TimeOfDay& out) {
    if (word.size() != 11 || word[2] != ':' || word[5] != ':' || word[8] != '.') return false;
    return parse_field(word, 0, 23, out.hours) && parse_field(word, 3, 59, out.minutes) &&
           parse_field(word, 6, 59, out.seconds) && parse_field(word, 9, 99, out.hundredths);
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a blank, so that lines ending in CR LF parse like those
        // ending in LF.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::optional<KeyInput> key_from_name(std::string_view name) {
    // The loop below would strip "ctrl+" from "ctrl+break" and leave "break", which names no key,
    // so the whole name is looked up first.
    if (name == "ctrl+break" || name == "ctrl+numlock") return base_key(name, 0);
    uint8_t modifiers = 0;
    // Prefixes may come in any order: "ctrl+shift+5" and "shift+ctrl+5" both end as "5" with the
    // two modifiers set.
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

ParsedScript parse_script(std::string_view text) {
    ParsedScript result;
    bool start_given = false;
    int line_number = 0;
    auto fail = [&](std::string message) {
        result.error = ScriptError{line_number, std::move(message)};
        // Keys from the lines before the bad one are dropped, so that a failed script has no
        // key-downs.
        result.setup.keys.clear();
        return result;
    };
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so that an error names the line's
        // place in the whole text.
        ++line_number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) continue;

        const std::string_view directive = words[0];
        if (directive == "start") {
            if (words.size() != 2) return fail("expected: start HH:MM:SS.cc");
            if (start_given) return fail("the start time is given twice");
            if (!parse_time_of_day(words[1], result.setup.start_time)) {
                return fail("malformed time of day '" + std::string(words[1]) +
                            "' (expected HH:MM:SS.cc)");
            }
            start_given = true;
        } else if (directive == "key" || directive == "repeat") {
            const bool repeat = directive == "repeat";
            if (words.size() != (repeat ? 5u : 3u)) {
                return fail(repeat ? "expected: repeat T0 T1 STEP NAME" : "expected: key T NAME");
            }
            // A key directive keeps the step of 1 and gets an end equal to its start, so it passes
            // through the count and the loop below as a repeat of one.
            int64_t first_ms = 0, last_ms = 0, step_ms = 1;
            if (!parse_ms(words[1], first_ms)) {
                return fail("malformed time '" + std::string(words[1]) + "' (whole milliseconds)");
            }
            last_ms = first_ms;
            if (repeat) {
                if (!parse_ms(words[2], last_ms)) {
                    return fail("malformed time '" + std::string(words[2]) +
                                "' (whole milliseconds)");
                }
                // A step of 0 would divide by zero in the count below.
                if (!parse_ms(words[3], step_ms) || step_ms == 0) {
                    return fail("malformed step '" + std::string(words[3]) +
                                "' (whole milliseconds, at least 1)");
                }
                if (last_ms < first_ms) return fail("the repeat ends before it starts");
            }
            const std::string_view name = words.back();
            const std::optional<KeyInput> key = key_from_name(name);
            if (!key) return fail("unknown key name '" + std::string(name) + "'");
            // Both ends count: 1000 to 1250 in steps of 100 gives 250 / 100 + 1 = 3, at 1000, 1100
            // and 1200. Checking before anything is added keeps the list within kScriptMaxKeys, so
            // the subtraction below cannot wrap.
            const int64_t count = (last_ms - first_ms) / step_ms + 1;
            if (count > static_cast<int64_t>(kScriptMaxKeys - result.setup.keys.size())) {
                return fail("more than " + std::to_string(kScriptMaxKeys) + " key-downs");
            }
            for (int64_t t = first_ms; t <= last_ms; t += step_ms) {
                // Milliseconds become nanoseconds: the largest time, 10^12 ms, gives 10^18 ns,
                // which still fits in int64_t. Keys are added in script order, not sorted by time.
                result.setup.keys.push_back({t * 1'000'000, *key});
            }
        } else {
            return fail("unknown directive '" + std::string(directive) + "'");
        }
    }
    return result;
}
