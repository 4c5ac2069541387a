// The PNG files of the frame capture: a frame as an indexed-colour PNG, 640 x 350, one 8-bit
// index a pixel and a 16-entry palette, compressed with zlib. The bytes are those that libpng
// writes with its default settings, so a capture is the same file for file wherever it is made
// (Windows has zlib but no libpng).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/frame.h"

// The whole PNG file of the frame; empty when zlib fails.
std::vector<uint8_t> encode_indexed_png(const Frame& frame);
