// UTF-8 read and written a character at a time, and which character of code page 437 a typed
// code point gives: the rules that messages, script key names and the page's keys share.
#include <gtest/gtest.h>

#include <string>

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace {

// The number of bytes UTF-8 takes for a code point, by the ranges of its forms.
size_t form_length(uint32_t point) {
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

TEST(Utf8, WellFormedCharactersReadAsTheirCodePoint) {
    const struct {
        std::string bytes;
        uint32_t point;
    } cases[] = {
        {"A", 0x41},
        {std::string(1, '\0'), 0},
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},  // the least of each length
        {"\xE0\xA0\x80", 0x800},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xDF\xBF", 0x7FF},  // the greatest of each length
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xED\x9F\xBF", 0xD7FF},  // either side of the surrogates
        {"\xEE\x80\x80", 0xE000},
        {"\xF0\x9F\x98\x80", 0x1F600},
    };
    for (const auto& c : cases) {
        const Utf8Char read = decode_utf8(c.bytes + "rest");
        EXPECT_EQ(read.code_point, c.point) << c.bytes;
        EXPECT_EQ(read.length, c.bytes.size()) << c.bytes;
        EXPECT_EQ(single_code_point(c.bytes), c.point) << c.bytes;
        EXPECT_EQ(utf8_of(c.point), c.bytes) << std::hex << c.point;
    }
}

TEST(Utf8, MalformedStartsReadAsNoCharacter) {
    for (const char* bytes : {
             "",
             "\x80",              // a stray continuation byte
             "\xBF",              //
             "\xC0\x80",          // overlong forms
             "\xC1\xBF",          //
             "\xE0\x9F\xBF",      //
             "\xF0\x8F\xBF\xBF",  //
             "\xED\xA0\x80",      // surrogates
             "\xED\xBF\xBF",      //
             "\xF4\x90\x80\x80",  // past U+10FFFF
             "\xF5\x80\x80\x80",  //
             "\xFF",              //
             "\xC3",              // cut short
             "\xE2\x82",          //
             "\xF0\x9F\x98",      //
             "\xC3\x29",          // a continuation that is none
             "\xE2\x28\xAC",      //
         }) {
        EXPECT_EQ(decode_utf8(bytes).length, 0u) << bytes;
        EXPECT_EQ(single_code_point(bytes), std::nullopt) << bytes;
    }
}

TEST(Utf8, EveryCodePointGoesThereAndBack) {
    for (uint32_t point = 0; point <= kLastCodePoint + 1; ++point) {
        const std::string bytes = utf8_of(point);
        if (point > kLastCodePoint || (point >= 0xD800 && point <= 0xDFFF)) {
            ASSERT_TRUE(bytes.empty()) << std::hex << point;
            continue;
        }
        ASSERT_EQ(bytes.size(), form_length(point)) << std::hex << point;
        const Utf8Char read = decode_utf8(bytes);
        ASSERT_EQ(read.code_point, point);
        ASSERT_EQ(read.length, bytes.size());
    }
}

TEST(Utf8, OnlyATextOfOneCharacterHasASingleCodePoint) {
    for (const char* text : {"ab", "e\xCC\x81" /* e and a combining accent */, "\xC3\xA9 ", " A"})
        EXPECT_EQ(single_code_point(text), std::nullopt) << text;
}

TEST(Cp437TypedChar, PrintableAsciiAndTheUpperHalfAreTyped) {
    for (uint32_t point = 0x20; point <= 0x7E; ++point)
        EXPECT_EQ(cp437_typed_char(point), point);
    for (size_t code = 0x80; code <= 0xFF; ++code)
        EXPECT_EQ(cp437_typed_char(kCp437Unicode[code]), code) << code;
    EXPECT_EQ(cp437_typed_char(0xE9), 0x82);  // é
    EXPECT_EQ(cp437_typed_char(0xA0), 0xFF);  // the no-break space, the last one
}

TEST(Cp437TypedChar, ControlsAndWhatCodePage437LacksTypeNothing) {
    for (uint32_t point = 0; point < 0x20; ++point)
        EXPECT_EQ(cp437_typed_char(point), 0) << point;
    for (uint32_t point = 0x7F; point <= 0x9F; ++point)  // DEL and the C1 controls
        EXPECT_EQ(cp437_typed_char(point), 0) << point;
    // The pictures of the control codes would queue a control code: none is typed.
    for (size_t code = 1; code < 0x20; ++code)
        EXPECT_EQ(cp437_typed_char(kCp437Unicode[code]), 0) << code;
    EXPECT_EQ(cp437_typed_char(kCp437Unicode[0x7F]), 0);  // the house
    for (uint32_t point : {0x20ACu /* € */, 0x1F600u /* an emoji */, 0xD800u, 0x110000u})
        EXPECT_EQ(cp437_typed_char(point), 0) << std::hex << point;
}

}  // namespace
