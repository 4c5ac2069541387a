/*
 * Decodes a PNG through libpng into a plain struct that owns its palette and pixels. A libpng
 * error while reading jumps back to the setjmp, so success and failure meet at the same cleanup of
 * the reader and the file.
 */
#include "tests/png_file.h"

#include <png.h>

#include <cstdio>

Png read_png(const std::filesystem::path& path) {
    Png png;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return png;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    if (setjmp(png_jmpbuf(read)) == 0) {
        png_init_io(read, file);
        png_read_info(read, info);
        png.width = static_cast<int>(png_get_image_width(read, info));
        png.height = static_cast<int>(png_get_image_height(read, info));
        png.bit_depth = png_get_bit_depth(read, info);
        png.color_type = png_get_color_type(read, info);
        png_colorp colors = nullptr;
        int count = 0;
        png_get_PLTE(read, info, &colors, &count);
        for (int i = 0; i < count; ++i)
            png.palette.push_back(colors[i].red << 16 | colors[i].green << 8 | colors[i].blue);
        // One byte a pixel, which fits 8-bit indexed rows: png_read_row then writes exactly width
        // bytes for each.
        png.pixels.resize(static_cast<size_t>(png.width) * png.height);
        for (int y = 0; y < png.height; ++y)
            png_read_row(read, png.pixels.data() + y * png.width, nullptr);
    } else {
        // Width 0 tells the caller of the failure, whatever was read before it.
        png.width = 0;
    }
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(file);
    return png;
}
