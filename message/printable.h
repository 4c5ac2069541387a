// Text that came from outside (a file's bytes, an argument, an environment variable) as it may
// be shown in a message: no byte of it reaches the terminal as a control character, and a long
// word is cut short, so that a hostile file can neither drive the terminal nor flood it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A word quoted from a file is cut after this many characters; paths and arguments, which are
// longer and whose whole matters more, after kPrintablePathChars.
inline constexpr size_t kPrintableWordChars = 40;
inline constexpr size_t kPrintablePathChars = 240;

// The text with every control character (C0, DEL, C1), every byte that is not UTF-8 and every
// invisible character that reorders or hides text (bidirectional controls, zero-width ones, a
// byte order mark) escaped: "\t", "\n", "\r", "\x1b" for a byte, "\u202e" for a character; a
// backslash is doubled, so that no escape reads as the bytes it stands for. Printable UTF-8
// passes as it is. At most max_chars characters, an escape counted as the characters it has;
// when the text is cut, "…" follows. Takes time in proportion to what it writes, not to the
// text's length.
std::string printable(std::string_view text, size_t max_chars = kPrintableWordChars);

// printable between single quotes: 'word'. (Not "quoted": std::quoted would be found for
// a std::string.)
std::string quote(std::string_view text, size_t max_chars = kPrintableWordChars);
