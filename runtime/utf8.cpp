/*
 * Reads the first UTF-8 character of a text and writes a code point as UTF-8. The reader takes the
 * length and the top bits from the lead byte, adds six bits per continuation byte and then tests
 * the finished value; the one-character check is built on it. No state is kept between calls.
 */
#include "runtime/utf8.h"

namespace {

constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;

bool is_continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

Utf8Char decode_utf8(std::string_view text) {
    if (text.empty()) return {};
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    uint32_t point = 0;
    uint32_t least = 0;  // below it the form is overlong
    // 0xC0 and 0xC1 are left out because they could begin nothing but overlong forms of values
    // below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    // For E2 82 AC the lead leaves 0x2, the next byte makes it 0x82 and the last 0x20AC.
    for (size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return {};
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800, and F4 90 80 80
    // gives 0x110000.
    if (point < least || point > kLastCodePoint ||
        (point >= kFirstSurrogate && point <= kLastSurrogate))
        return {};
    return {point, length};
}

std::optional<uint32_t> single_code_point(std::string_view text) {
    const Utf8Char c = decode_utf8(text);
    // The zero test matters for an empty text, whose size equals the failed length of 0.
    if (c.length == 0 || c.length != text.size()) return std::nullopt;
    return c.code_point;
}

std::string utf8_of(uint32_t point) {
    std::string text;
    if (point > kLastCodePoint || (point >= kFirstSurrogate && point <= kLastSurrogate))
        return text;
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        // 0xE9 becomes C3 A9: the upper bits 3 go into the lead, the low six, 0x29, into the
        // continuation byte.
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
    return text;
}
