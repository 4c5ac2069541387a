// Text from outside made printable: every control character escaped, what is not UTF-8 shown
// byte by byte, and long words cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "message/printable.h"

namespace {

using namespace std::string_literals;

// What may reach a terminal: well-formed UTF-8 without C0, DEL or C1 controls.
bool safe_for_terminal(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (byte >= 0x80 && byte < 0xC2) return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        if (byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) return false;  // C1
        i += length;
    }
    return true;
}

std::string utf8(uint32_t point) {
    std::string text;
    const auto add = [&](uint32_t byte) { text += static_cast<char>(byte); };
    if (point < 0x800) {
        add(0xC0 | point >> 6);
    } else if (point < 0x10000) {
        add(0xE0 | point >> 12);
        add(0x80 | (point >> 6 & 0x3F));
    } else {
        add(0xF0 | point >> 18);
        add(0x80 | (point >> 12 & 0x3F));
        add(0x80 | (point >> 6 & 0x3F));
    }
    add(0x80 | (point & 0x3F));
    return text;
}

TEST(Printable, EscapesWhatIsNotPrintable) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // A table aligned by hand; "\xC2\x9B" "2J" is split so that the escape does not take the 2.
    // clang-format off
    const Case cases[] = {
        {"space", "space"},
        {"", ""},
        {"\x1b]0;pwned\a\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\0x"s, "\\x00x"},
        {"\x7f", "\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"C:\\plummet\\x1b", "C:\\\\plummet\\\\x1b"},
        {"é ü ½ π ░", "é ü ½ π ░"},
        {"\xF0\x9F\xAA\x82", "\xF0\x9F\xAA\x82"},               // U+1FA82, a parachute
        {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},                     // C1 CSI, UTF-8 form
        {"\xC2\x85", "\\xc2\\x85"},                            // C1 NEL
        {"\xC2\xA0", "\xC2\xA0"},                              // no-break space: printable
        {"\x9B" "2J", "\\x9b2J"},                              // CSI as a lone byte
        {"caf\xE9", "caf\\xe9"},                               // Latin-1, not UTF-8
        {"\xC3", "\\xc3"},                                     // cut short
        {"\xC3x", "\\xc3x"},
        {"\xC0\xAF", "\\xc0\\xaf"},                            // overlong "/"
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},                   // overlong "/"
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                   // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},          // past U+10FFFF
        {"\xFF\xFE", "\\xff\\xfe"},
        {"abc\xE2\x80\xAE" "cba", "abc\\u202ecba"},            // right-to-left override
        {"\xE2\x81\xA6" "x", "\\u2066x"},                      // left-to-right isolate
        {"\xE2\x80\x8B", "\\u200b"},                           // zero-width space
        {"\xE2\x80\xA8", "\\u2028"},                           // line separator
        {"\xEF\xBB\xBF" "start", "\\ufeffstart"},              // byte order mark
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown) << c.shown;
        EXPECT_EQ(quote(c.text), "'" + c.shown + "'");
    }
}

TEST(Printable, NothingOfAnyTwoBytesReachesTheTerminalAsAControl) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second), 'x'};
            const std::string shown = printable(text);
            ASSERT_TRUE(safe_for_terminal(shown)) << first << " " << second << " -> " << shown;
        }
    }
    // Three and four byte forms around the edges of the planes and the invisible ranges.
    for (uint32_t point : {0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu,
                           0x2029u, 0x202Fu, 0x205Fu, 0x2070u}) {
        const std::string text = utf8(point);
        const std::string shown = printable(text);
        EXPECT_TRUE(safe_for_terminal(shown)) << point;
        const bool invisible =
            (point >= 0x2028 && point <= 0x202E) || (point >= 0x2060 && point <= 0x206F);
        // Every well-formed character but the invisible ones passes as it is.
        EXPECT_EQ(shown == text, !invisible) << std::hex << point << " -> " << shown;
    }
}

TEST(Printable, LongWordsAreCutWithAnEllipsis) {
    const std::string x40(kPrintableWordChars, 'x');
    const std::string e40 = [] {
        std::string text;
        for (size_t i = 0; i < kPrintableWordChars; ++i)
            text += "é";
        return text;
    }();
    struct Case {
        std::string text;
        std::string shown;
        size_t max_chars = kPrintableWordChars;
    };
    const Case cases[] = {
        {x40, x40},
        {x40 + "y", x40 + "…"},
        {e40, e40},  // characters are counted, not bytes
        {e40 + "é", e40 + "…"},
        // An escape is not split: it counts as the characters it shows.
        {x40.substr(4) + "\x1b", x40.substr(4) + "\\x1b"},
        {x40.substr(3) + "\x1b", x40.substr(3) + "…"},
        {x40.substr(1) + "\xC2\x9B", x40.substr(1) + "…"},
        {"abc", "ab…", 2},
        {"a", "…", 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printable(c.text, c.max_chars), c.shown) << c.shown;
}

TEST(Printable, TenMegabytesGiveAShortMessage) {
    const std::string word(10'000'000, 'a');
    const std::string shown = quote(word);
    EXPECT_EQ(shown, "'" + std::string(kPrintableWordChars, 'a') + "…'");
    const std::string escapes(10'000'000, '\x1b');
    EXPECT_LE(printable(escapes, kPrintablePathChars).size(), kPrintablePathChars + 3);
}

}  // namespace
