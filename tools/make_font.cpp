// Build-time tool: reads an 8 x 14 PSF1 console font with a Unicode table and writes the
// glyphs of code page 437 as C++ source (kGlyphRows, runtime/font.h). A character without a
// glyph in the font stops the build, except for the few symbols the Linux VGA console fonts
// lack, which take the font's replacement glyph.
// Usage: make_font <font.psf.gz> <out.cpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphHeightPx = 14;

// The Unicode code point of each code page 437 character, with the graphic symbols for the
// control codes. Character 0 has no glyph; 255 is the no-break space.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Symbols that the 8 x 14 VGA console fonts do not have (►, ◄, ₧, ⌐, ∞, ∩, ≡, ⁿ). None of
// them is ever written by the game.
constexpr uint8_t kMayLackGlyph[] = {16, 17, 158, 169, 236, 239, 240, 252};
constexpr uint16_t kReplacementCharacter = 0xFFFD;

bool may_lack_glyph(int character) {
    for (const uint8_t c : kMayLackGlyph)
        if (c == character) return true;
    return false;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_font: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_gzip_file(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) fail(std::string("cannot open ") + path);
    std::vector<uint8_t> data;
    uint8_t buffer[16384];
    for (;;) {
        const int got = gzread(file, buffer, sizeof buffer);
        if (got < 0) {
            gzclose(file);
            fail(std::string("cannot read ") + path);
        }
        if (got == 0) break;
        data.insert(data.end(), buffer, buffer + got);
    }
    gzclose(file);
    return data;
}

struct Font {
    std::vector<const uint8_t*> glyphs;        // kGlyphHeightPx rows each
    std::map<uint16_t, size_t> glyph_of_code;  // Unicode code point -> glyph
};

Font parse_psf1(const std::vector<uint8_t>& data, const char* path) {
    const std::string name(path);
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) fail(name + " is not a PSF1 font");
    const uint8_t mode = data[2];
    const size_t char_size = data[3];
    if (char_size != kGlyphHeightPx)
        fail(name + " has glyphs of " + std::to_string(char_size) + " rows, not 14");
    if ((mode & 0x06) == 0) fail(name + " has no Unicode table");
    const size_t glyph_count = (mode & 0x01) ? 512 : 256;
    size_t at = 4;
    if (data.size() < at + glyph_count * char_size) fail(name + " is truncated");

    Font font;
    for (size_t g = 0; g < glyph_count; ++g)
        font.glyphs.push_back(&data[at + g * char_size]);
    at += glyph_count * char_size;

    // Per glyph: code points, then optional combining sequences each opened by 0xFFFE, then
    // 0xFFFF. Only the single code points name the glyph.
    for (size_t g = 0; g < glyph_count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > data.size()) fail(name + ": Unicode table is truncated");
            const uint16_t code = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
            at += 2;
            if (code == 0xFFFF) break;
            if (code == 0xFFFE) {
                in_sequence = true;
                continue;
            }
            if (!in_sequence) font.glyph_of_code.emplace(code, g);  // the first glyph wins
        }
    }
    return font;
}

void write_source(const Font& font, const char* out_path) {
    std::string text =
        "// Generated by tools/make_font from the console font; do not edit.\n"
        "#include \"runtime/font.h\"\n\n"
        "const uint8_t kGlyphRows[256][14] = {\n";
    std::string replaced;
    for (int c = 0; c < 256; ++c) {
        uint8_t rows[kGlyphHeightPx] = {};
        if (c != 0) {
            auto found = font.glyph_of_code.find(kCp437[c]);
            if (found == font.glyph_of_code.end() && may_lack_glyph(c)) {
                found = font.glyph_of_code.find(kReplacementCharacter);
                replaced += ' ';
                replaced += std::to_string(c);
            }
            if (found == font.glyph_of_code.end()) {
                char message[96];
                std::snprintf(message, sizeof message,
                              "no glyph for code page 437 character %d (U+%04X)", c, kCp437[c]);
                fail(message);
            }
            for (int r = 0; r < kGlyphHeightPx; ++r)
                rows[r] = font.glyphs[found->second][r];
        }
        char line[160];
        int used = std::snprintf(line, sizeof line, "    {");
        for (int r = 0; r < kGlyphHeightPx; ++r)
            used += std::snprintf(line + used, sizeof line - used, "0x%02X%s", rows[r],
                                  r + 1 < kGlyphHeightPx ? ", " : "");
        std::snprintf(line + used, sizeof line - used, "},  // %d U+%04X\n", c, kCp437[c]);
        text += line;
    }
    text += "};\n";
    if (!replaced.empty())
        std::fprintf(stderr, "make_font: no glyph in the font, shown as U+FFFD:%s\n",
                     replaced.c_str());

    FILE* out = std::fopen(out_path, "wb");
    if (out == nullptr) fail(std::string("cannot write ") + out_path);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(out_path);
        fail(std::string("cannot write ") + out_path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: make_font <font.psf.gz> <out.cpp>");
    const std::vector<uint8_t> data = read_gzip_file(argv[1]);
    const Font font = parse_psf1(data, argv[1]);
    write_source(font, argv[2]);
    return 0;
}
