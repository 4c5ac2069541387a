// The window tests' reference: a frame of a headless capture as a window of a given size ought to
// show it, scaled by the formulas of tests/picture_formula.h (not the program's code) inside bars
// of the letterbox colour, written as a binary PPM that ImageMagick compares with a screenshot.
//
// Usage: scaled_picture sharp|nearest FRAME.png WIDTHxHEIGHT OUT.ppm
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/scaling/scaled_frame_writer.h"
#include "tests/picture_formula.h"
#include "tests/png_file.h"

namespace {

// The largest window side the reference is made for: a screen's, with room to spare.
constexpr int kLargestSidePx = 8192;

int usage() {
    std::fputs("usage: scaled_picture sharp|nearest FRAME.png WIDTHxHEIGHT OUT.ppm\n", stderr);
    return 2;
}

// A side's length in pixels: 1 to kLargestSidePx decimal digits, nothing else.
bool read_side(std::string_view text, int& side_px) {
    if (text.empty() || text.size() > 4) return false;
    side_px = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        side_px = side_px * 10 + (c - '0');
    }
    return side_px >= 1 && side_px <= kLargestSidePx;
}

bool write_ppm(const RgbPicture& picture, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", picture.width_px, picture.height_px) > 0;
    std::string row(static_cast<size_t>(picture.width_px) * 3, '\0');
    for (int y = 0; written && y < picture.height_px; ++y) {
        for (int x = 0; x < picture.width_px; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<size_t>(x) * 3 + c] =
                    static_cast<char>(picture_formula::channel(picture.at(x, y), c));
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return usage();
    const std::string_view mode = argv[1];
    if (mode != "sharp" && mode != "nearest") return usage();
    const std::string_view size = argv[3];
    const size_t cross = size.find('x');
    int width_px = 0;
    int height_px = 0;
    if (cross == std::string_view::npos || !read_side(size.substr(0, cross), width_px) ||
        !read_side(size.substr(cross + 1), height_px))
        return usage();

    const Png frame = read_png(argv[2]);
    if (frame.width != kScreenWidthPx || frame.height != kScreenHeightPx || frame.bit_depth != 8 ||
        frame.color_type != PNG_COLOR_TYPE_PALETTE || frame.palette.empty()) {
        std::fprintf(stderr, "scaled_picture: %s is not a 640 x 350 frame of a capture\n", argv[2]);
        return 1;
    }
    RgbPicture screen{frame.width, frame.height, {}};
    screen.rgb.reserve(frame.pixels.size());
    for (const uint8_t index : frame.pixels) {
        if (index >= frame.palette.size()) {
            std::fprintf(stderr, "scaled_picture: %s has a pixel outside its palette\n", argv[2]);
            return 1;
        }
        screen.rgb.push_back(frame.palette[index]);
    }

    const PictureBox box = picture_box(width_px, height_px);
    const RgbPicture picture = mode == "sharp"
                                   ? area_weighted_picture(screen, box.width_px, box.height_px)
                                   : nearest_picture(screen, box.width_px, box.height_px);
    if (!write_ppm(in_output(picture, box, width_px, height_px, kLetterboxRgb), argv[4])) {
        std::fprintf(stderr, "scaled_picture: cannot write %s: %s\n", argv[4],
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
