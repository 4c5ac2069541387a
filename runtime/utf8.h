// UTF-8 read and written one character at a time: the one decoder behind the messages that
// quote outside text, the script's key names and the page's typed characters. Only well-formed
// UTF-8 is read: no overlong form, surrogate or code point past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr uint32_t kLastCodePoint = 0x10FFFF;

// One character at the start of a text: its code point and how many bytes it takes.
struct Utf8Char {
    uint32_t code_point = 0;
    size_t length = 0;  // 0: the text is empty or does not start with a well-formed character
};

// The character at the start of text. Its length is 0 when the first byte starts none: a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF or a sequence
// cut short.
Utf8Char decode_utf8(std::string_view text);

// The code point of a text that is exactly one well-formed character; none for any other.
std::optional<uint32_t> single_code_point(std::string_view text);

// The UTF-8 form of a code point; empty for a surrogate or one past U+10FFFF.
std::string utf8_of(uint32_t code_point);
