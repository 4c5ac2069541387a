// The 8 x 14 glyphs of code page 437, compiled in at build time from the VGA console font.
// Row r of character c is kGlyphRows[c][r]; bit 7 is the leftmost pixel.
#pragma once

#include <cstdint>

extern const uint8_t kGlyphRows[256][14];
