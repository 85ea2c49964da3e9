// Feeds arbitrary bytes to the fast picture decoders, into rows padded past their width:
// - bytes starting with the JPEG start-of-image go to libjpeg behind its error jump;
// - bytes starting with 'S' describe a PNG (size, kind, palette and transparency) and its raw
//   filtered rows; the target writes that PNG with valid CRCs and zlib data, so that the unfilter
//   and pixel writing see arbitrary rows (random bytes would rarely get past the checksums);
// - anything else goes to the PNG chunk walk as it is, and what it takes (up to 4 Mpx) through
//   the inflate, unfilter and pixel writing.
#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inflate.h"
#include "platform/jpeg_decode.h"
#include "window/content/png_decode.h"

namespace {

void DecodeJpeg(const uint8_t* data, size_t size) {
    std::vector<uint8_t> pixels;
    twplatform::DecodePlainJpeg(data, size, [&](uint32_t w, uint32_t h, size_t* stride) {
        if (uint64_t{w} * h > (uint64_t{1} << 22)) return static_cast<uint8_t*>(nullptr);
        *stride = size_t{w} * 4 + 12;
        pixels.resize(*stride * h);
        return pixels.data();
    });
}

bool DecodePng(const uint8_t* data, size_t size) {
    lodestar::PngPlan plan;
    if (!lodestar::PlanPngDecode(data, size, &plan)) return false;
    if (uint64_t{plan.width} * plan.height > (uint64_t{1} << 22)) return true;
    const size_t stride = size_t{plan.width} * 4 + 12;
    std::vector<uint8_t> pixels(stride * plan.height);
    lodestar::DecodePlannedPng(plan, reinterpret_cast<uint32_t*>(pixels.data()), stride);
    return true;
}

void PutBe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (24 - 8 * i)));
}

void PutChunk(std::string& png, const char* type, const std::string& body) {
    PutBe32(png, static_cast<uint32_t>(body.size()));
    const size_t start = png.size();
    png += type;
    png += body;
    PutBe32(png, twplatform::Crc32(0, png.data() + start, 4 + body.size()));
}

// 'S', width - 1, height - 1, kind, palette entries - 1, transparency bytes, then the rows.
void DecodeDescribedPng(const uint8_t* data, size_t size) {
    if (size < 6) return;
    struct Kind {
        uint8_t colourType, depth, channels;
    };
    static const Kind kinds[] = {{6, 8, 4}, {2, 8, 3}, {4, 8, 2}, {0, 1, 1}, {0, 2, 1}, {0, 4, 1},
                                 {0, 8, 1}, {3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {3, 8, 1}};
    const uint32_t width = 1 + data[1] % 64;
    const uint32_t height = 1 + data[2] % 64;
    const Kind kind = kinds[data[3] % (sizeof kinds / sizeof kinds[0])];
    const uint32_t maxEntries = 1u << kind.depth;
    const uint32_t entries = 1 + data[4] % maxEntries;
    const uint32_t transparency = data[5];
    data += 6;
    size -= 6;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBe32(header, width);
    PutBe32(header, height);
    header += {static_cast<char>(kind.depth), static_cast<char>(kind.colourType), 0, 0, 0};
    PutChunk(png, "IHDR", header);
    if (kind.colourType == 3) {
        std::string palette;
        for (uint32_t i = 0; i < 3 * entries; ++i) palette.push_back(static_cast<char>(i * 37));
        PutChunk(png, "PLTE", palette);
        if (transparency % 2)
            PutChunk(png, "tRNS", std::string(1 + transparency / 2 % entries, '\x80'));
    } else if (kind.colourType == 0 && transparency % 2) {
        const uint32_t key = transparency / 2 % maxEntries;
        PutChunk(png, "tRNS", std::string{0, static_cast<char>(key)});
    } else if (kind.colourType == 2 && transparency % 2) {
        PutChunk(png, "tRNS", std::string{0, 1, 0, 2, 0, 3});
    }
    const size_t rowBytes = (size_t{width} * kind.channels * kind.depth + 7) / 8;
    std::string rows(reinterpret_cast<const char*>(data), size);
    rows.resize((rowBytes + 1) * height, '\0');
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    std::string z(libdeflate_zlib_compress_bound(compressor, rows.size()), '\0');
    z.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), z.data(), z.size()));
    libdeflate_free_compressor(compressor);
    // Two IDATs, so that joining them is exercised too.
    PutChunk(png, "IDAT", z.substr(0, z.size() / 2));
    PutChunk(png, "IDAT", z.substr(z.size() / 2));
    PutChunk(png, "IEND", "");
    if (!DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size()))
        __builtin_trap();  // a well-formed PNG of a kind the fast path takes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        DecodeJpeg(data, size);
    } else if (size >= 1 && data[0] == 'S') {
        DecodeDescribedPng(data, size);
    } else {
        DecodePng(data, size);
    }
    return 0;
}
