#include "app/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstddef>

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypePalette = 3;
constexpr uint8_t kFilterNone = 0;  // the filter byte before each row
constexpr int kPaletteEntries = 16;
// libpng's defaults: zlib's default level and strategy, a 32 KiB window (the image is larger
// than the size below which libpng takes a smaller one), 8 KiB of compressed data per IDAT.
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
constexpr size_t kIdatBytes = 8192;

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends a chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
    put_u32(out, static_cast<uint32_t>(size));
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size != 0) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + size));
    put_u32(out, static_cast<uint32_t>(crc));
}

// Compresses the rows one by one, each behind its filter byte, as libpng feeds them to zlib, and
// writes an IDAT whenever kIdatBytes of output are ready, and the rest at the end.
bool put_image_data(std::vector<uint8_t>& out, const Frame& frame) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::array<uint8_t, kIdatBytes> buffer{};
    std::array<uint8_t, 1 + kScreenWidthPx> row{};
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    bool ok = true;
    auto compress = [&](const uint8_t* data, size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            const int result = deflate(&stream, flush);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            if (stream.avail_out == 0) {
                put_chunk(out, "IDAT", buffer.data(), buffer.size());
                stream.next_out = buffer.data();
                stream.avail_out = static_cast<uInt>(buffer.size());
                continue;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_in == 0) return true;
        }
    };
    for (int y = 0; y < kScreenHeightPx && ok; ++y) {
        row[0] = kFilterNone;
        const ColorIndex* pixels = frame.pixels + static_cast<ptrdiff_t>(y) * kScreenWidthPx;
        for (int x = 0; x < kScreenWidthPx; ++x)
            row[static_cast<size_t>(x) + 1] = pixels[x];
        ok = compress(row.data(), row.size(), Z_NO_FLUSH);
    }
    ok = ok && compress(nullptr, 0, Z_FINISH);
    const size_t rest = buffer.size() - stream.avail_out;
    if (ok && rest != 0) put_chunk(out, "IDAT", buffer.data(), rest);
    deflateEnd(&stream);
    return ok;
}

}  // namespace

std::vector<uint8_t> encode_indexed_png(const Frame& frame) {
    std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
    std::vector<uint8_t> header;
    put_u32(header, kScreenWidthPx);
    put_u32(header, kScreenHeightPx);
    header.insert(header.end(), {kBitDepth, kColorTypePalette, 0, 0, 0});  // deflate, no interlace
    put_chunk(out, "IHDR", header.data(), header.size());
    std::array<uint8_t, 3 * kPaletteEntries> palette{};
    for (int i = 0; i < kPaletteEntries; ++i) {
        palette[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(frame.rgb[i] >> 16);
        palette[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(frame.rgb[i] >> 8);
        palette[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(frame.rgb[i]);
    }
    put_chunk(out, "PLTE", palette.data(), palette.size());
    if (!put_image_data(out, frame)) return {};
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}
