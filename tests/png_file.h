// Reading back the capture's PNG files in the tests: the size, the format, the palette as
// 0xRRGGBB and one index a pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct Png {
    int width = 0, height = 0, bit_depth = 0, color_type = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB of each entry
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[y * width + x]; }
    uint32_t rgb(int x, int y) const { return palette[at(x, y)]; }
};

// The file's picture; width 0 when it cannot be read. Reads 8-bit palette PNGs as written.
Png read_png(const std::filesystem::path& path);
