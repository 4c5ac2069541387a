#include "message/printable.h"

#include <array>
#include <cstdint>

#include "runtime/utf8.h"

namespace {

constexpr std::string_view kCut = "…";
constexpr char kHex[] = "0123456789abcdef";

// Characters that show nothing yet change how the text around them reads: the bidirectional
// controls, zero-width characters, line and paragraph separators and the byte order mark.
struct Range {
    uint32_t first;
    uint32_t last;
};
constexpr std::array<Range, 7> kInvisible = {{
    {0x061C, 0x061C},
    {0x180E, 0x180E},
    {0x200B, 0x200F},
    {0x2028, 0x202E},
    {0x2060, 0x206F},
    {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},
}};

bool is_invisible(uint32_t point) {
    for (const Range& range : kInvisible)
        if (point >= range.first && point <= range.last) return true;
    return false;
}

// One piece of the text as it is written: a character as it stands, or its escape.
struct Piece {
    std::array<char, 16> bytes{};
    size_t size = 0;
    bool escape = false;

    void add(char c) { bytes[size++] = c; }
    void add_byte_escape(uint8_t byte) {
        escape = true;
        add('\\');
        add('x');
        add(kHex[byte >> 4]);
        add(kHex[byte & 0xF]);
    }
    std::string_view view() const { return {bytes.data(), size}; }
};

// The piece for the text's first character, and how many bytes of the text it stands for.
Piece next_piece(std::string_view text, size_t& length) {
    Piece piece;
    const Utf8Char c = decode_utf8(text);
    const uint32_t point = c.code_point;
    length = c.length;
    if (length == 0) {
        length = 1;
        piece.add_byte_escape(static_cast<uint8_t>(text[0]));
    } else if (point == '\t' || point == '\n' || point == '\r' || point == '\\') {
        piece.escape = true;
        piece.add('\\');
        piece.add(point == '\t' ? 't' : point == '\n' ? 'n' : point == '\r' ? 'r' : '\\');
    } else if (point < 0x20 || point == 0x7F) {
        piece.add_byte_escape(static_cast<uint8_t>(point));
    } else if (point >= 0x80 && point <= 0x9F) {
        // The C1 controls, which some terminals obey in their UTF-8 form: both bytes shown.
        for (size_t i = 0; i < length; ++i)
            piece.add_byte_escape(static_cast<uint8_t>(text[i]));
    } else if (is_invisible(point)) {
        piece.escape = true;
        piece.add('\\');
        piece.add('u');
        for (int shift = 12; shift >= 0; shift -= 4)
            piece.add(kHex[(point >> shift) & 0xF]);
    } else {
        for (size_t i = 0; i < length; ++i)
            piece.add(text[i]);
    }
    return piece;
}

}  // namespace

std::string printable(std::string_view text, size_t max_chars) {
    std::string out;
    size_t chars = 0;
    while (!text.empty()) {
        size_t length = 0;
        const Piece piece = next_piece(text, length);
        // An escape shows as many characters as it has; anything else is one character.
        const size_t piece_chars = piece.escape ? piece.size : 1;
        if (chars + piece_chars > max_chars) {
            out += kCut;
            break;
        }
        out += piece.view();
        chars += piece_chars;
        text.remove_prefix(length);
    }
    return out;
}

std::string quote(std::string_view text, size_t max_chars) {
    std::string out(1, '\'');
    out += printable(text, max_chars);
    out += '\'';
    return out;
}
