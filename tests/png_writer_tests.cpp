// The capture's PNG writer: the file's chunks read back with zlib (on every platform), and on
// Linux the same bytes as libpng writes with its default settings, frame for frame over a whole
// run, so that captures are the same files wherever they are made.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/png_writer.h"
#include "game/descent.h"
#include "script/script.h"
#include "tests/checked_run.h"
#include "tests/test_support.h"

#ifdef PLUMMET_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

// A wrong CRC is recorded rather than ending the parse, so the test can name the damaged chunk's
// type.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crc_ok = false;
};

// PNG numbers are big-endian. The casts come before the shifts because a byte promotes to int,
// where 0x80 << 24 would not fit.
uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The chunks of a PNG file; empty when the signature or a length is wrong.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return {};
    size_t at = 8;
    // Besides its data a chunk takes 12 bytes: length, type and CRC, 4 each. An IEND without data
    // is exactly 12.
    while (at + 12 <= png.size()) {
        const uint32_t length = read_u32(&png[at]);
        if (at + 12 + length > png.size()) return {};
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data.assign(png.begin() + static_cast<ptrdiff_t>(at + 8),
                          png.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        // The CRC covers type and data but not the length field, hence 4 + length bytes starting
        // at the type.
        const uLong crc = crc32(0L, &png[at + 4], 4 + length);
        chunk.crc_ok = crc == read_u32(&png[at + 8 + length]);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    // One to eleven bytes left after the last whole chunk also make the file invalid.
    if (at != png.size()) return {};
    return chunks;
}

// Empty when zlib reports an error, which includes output that does not fit the buffer. With
// 224350 bytes expected the buffer holds 224351: a stream one byte too long returns the wrong
// size, a longer one returns nothing.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& compressed, size_t size) {
    std::vector<uint8_t> out(size + 1);  // one more, to see a stream that holds too much
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &out_size, compressed.data(),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    out.resize(out_size);
    return out;
}

// Test pictures: all index 0, stripes of every index, and noise, each under a palette of its own.
struct TestFrame {
    // Owns the indices that frame points into, so this object must outlive every use of frame.
    std::vector<ColorIndex> pixels;
    Frame frame;
};

TestFrame test_frame(int kind) {
    TestFrame t;
    t.pixels.resize(kScreenWidthPx * kScreenHeightPx);
    uint32_t seed = 12345;
    for (size_t i = 0; i < t.pixels.size(); ++i) {
        // The fixed seed and the wrap at 32 bits give the same noise on every platform.
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>(i % kScreenWidthPx);
        // At 640 pixels wide, x / 40 gives sixteen stripes, from index 0 at x = 0 to 15 at x =
        // 639. The noise takes bits 16 to 19 because the lowest bits of such a generator repeat
        // after a few steps.
        t.pixels[i] = kind == 0   ? 0
                      : kind == 1 ? static_cast<ColorIndex>(x / 40)
                                  : (seed >> 16) & 15;
    }
    // 7 shares no factor with 64, so the sixteen colour values differ; kind shifts them all by
    // one. For kind 2, entry 9 is 65 % 64 = 1.
    for (int c = 0; c < 16; ++c)
        t.frame.rgb[c] = color_value_rgb(static_cast<ColorValue>((c * 7 + kind) % 64));
    // Returning t moves the vector or builds it in place, and either way its buffer and this
    // pointer stay valid. A copied TestFrame would still point at the source's pixels.
    t.frame.pixels = t.pixels.data();
    return t;
}

TEST(PngWriter, TheFileHoldsTheFrameAsAnIndexedPicture) {
    for (int kind = 0; kind < 3; ++kind) {
        const TestFrame t = test_frame(kind);
        const std::vector<uint8_t> png = encode_indexed_png(t.frame);
        const std::vector<Chunk> chunks = chunks_of(png);
        // IHDR, PLTE, at least one IDAT and IEND. The indexing below relies on this, so the test
        // stops here if it fails.
        ASSERT_GE(chunks.size(), 4u) << kind;
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks[1].type, "PLTE");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        const std::vector<uint8_t>& header = chunks[0].data;
        ASSERT_EQ(header.size(), 13u);
        EXPECT_EQ(read_u32(&header[0]), 640u);
        EXPECT_EQ(read_u32(&header[4]), 350u);
        EXPECT_EQ(header[8], 8);   // bits per index
        EXPECT_EQ(header[9], 3);   // indexed colour
        EXPECT_EQ(header[12], 0);  // not interlaced
        // Sixteen entries of three bytes, red first.
        ASSERT_EQ(chunks[1].data.size(), 48u);
        for (int c = 0; c < 16; ++c) {
            const uint32_t rgb = static_cast<uint32_t>(chunks[1].data[3 * c]) << 16 |
                                 chunks[1].data[3 * c + 1] << 8 | chunks[1].data[3 * c + 2];
            EXPECT_EQ(rgb, t.frame.rgb[c]) << "palette entry " << c;
        }
        std::vector<uint8_t> compressed;
        // The IDAT chunks are pieces of one zlib stream and must be joined in file order before
        // inflating. Of six chunks, 2 to 4 are IDAT: 2 and 3 must be full, while 4 may have any
        // size.
        for (size_t i = 2; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
            // libpng's 8 KiB a chunk, the rest in the last.
            if (i + 2 < chunks.size()) {
                EXPECT_EQ(chunks[i].data.size(), 8192u);
            }
            compressed.insert(compressed.end(), chunks[i].data.begin(), chunks[i].data.end());
        }
        for (const Chunk& chunk : chunks)
            EXPECT_TRUE(chunk.crc_ok) << chunk.type;
        // Each row is a filter byte followed by 640 indices, so 641 bytes.
        const std::vector<uint8_t> rows = inflated(compressed, 350 * 641);
        ASSERT_EQ(rows.size(), 350u * 641u) << kind;
        for (int y = 0; y < 350; ++y) {
            // Filter type 0 stores the row unchanged, which is what lets the next check compare it
            // directly with the pixels.
            ASSERT_EQ(rows[y * 641], 0) << "row " << y << " is filtered";
            ASSERT_EQ(std::memcmp(&rows[y * 641 + 1], t.pixels.data() + y * 640, 640), 0)
                << "row " << y;
        }
    }
}

#ifdef PLUMMET_HAVE_LIBPNG
// libpng with its defaults, into memory: what the capture wrote before it had its own writer.
std::vector<uint8_t> libpng_file(const Frame& frame) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when a libpng call below fails; the empty result then fails the
    // caller's check.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng hands over the file in pieces, and the callback appends each to out, reached through
    // the io pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, 640, 350, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    // The casts keep the low byte of each shift: 0xFFAA00 becomes 255, 170, 0.
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<png_byte>(frame.rgb[i] >> 16),
                      static_cast<png_byte>(frame.rgb[i] >> 8),
                      static_cast<png_byte>(frame.rgb[i])};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < 350; ++y)
        png_write_row(png, frame.pixels + y * 640);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Comparing whole files also pins the compressed stream and its split into chunks, which the
// decoding test above leaves partly open.
TEST(PngWriter, TheBytesAreLibpngsForTestPictures) {
    for (int kind = 0; kind < 3; ++kind) {
        const TestFrame t = test_frame(kind);
        const std::vector<uint8_t> expected = libpng_file(t.frame);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(encode_indexed_png(t.frame), expected) << "picture " << kind;
    }
}

TEST(PngWriter, TheBytesAreLibpngsForEveryFrameOfARun) {
    ParsedScript script =
        parse_script("start 07:45:00.00\nkey 300 space\nrepeat 5000 5100 100 right\nkey 9000 c\n");
    ASSERT_FALSE(script.error);
    HeadlessRun platform;
    platform.script = std::move(script.script);
    int frames = 0;
    int differing = 0;
    // Encodes each presented frame both ways while it is at hand. Differences are counted, not
    // asserted, so a mismatch does not stop the run and the total is reported once.
    platform.platform.on_present = [&](const Frame& frame) {
        ++frames;
        if (encode_indexed_png(frame) != libpng_file(frame)) ++differing;
    };
    run_checked(
        platform, [] { play_plummet(); }, ExpectedEnd::program_ends);
    // Without this, a run that presented nothing would pass with zero differences.
    EXPECT_GT(frames, 100);
    EXPECT_EQ(differing, 0) << "of " << frames << " frames";
}
#endif

}  // namespace
