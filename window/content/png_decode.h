// A fast decoder for the plain PNGs the icon pack holds: one zlib pass over the whole image data
// (libdeflate through platform/inflate.h), then each row unfiltered and written straight into the
// caller's premultiplied ARGB rows.
//
// It takes non-interlaced PNGs of 8-bit RGBA, RGB, grey with alpha, grey (1, 2, 4, 8 bits) and
// palette (1, 2, 4, 8 bits), with or without tRNS, and only when every chunk is well-formed: the
// lengths fit, every CRC matches, the critical chunks come in their order and the image data
// inflates to exactly the rows the header gives. Anything else (16-bit, interlaced, unknown
// critical chunks, any damage) it leaves to the general reader, which decides what such a file
// gives. Free of Qt, so that it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lodestar {

// A PNG the fast decoder takes, as PlanPngDecode found it; the pointers borrow the file's bytes.
struct PngPlan {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    const uint8_t* palette = nullptr;  // PLTE: paletteEntries times R, G, B
    size_t paletteEntries = 0;
    const uint8_t* transparency = nullptr;  // tRNS body
    size_t transparencySize = 0;
    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    std::vector<Piece> imageData;  // the IDAT bodies in order
};

// True when the bytes are a PNG the fast decoder takes (see above); fills *plan.
bool PlanPngDecode(const uint8_t* bytes, size_t count, PngPlan* plan);

// Decodes a planned PNG into width x height pixels of premultiplied 32-bit ARGB (0xAARRGGBB in
// host order, as QImage::Format_ARGB32_Premultiplied keeps them), row y at pixels + y * stride
// bytes. False when the image data is corrupt (the pixels are then partly written).
bool DecodePlannedPng(const PngPlan& plan, uint32_t* pixels, size_t strideBytes);

// For tests: false keeps the decoder to its SSE2 code where the processor has SSE4.1 as well.
void AllowPngSse41(bool allowed);

// The premultiplied form of one pixel of straight alpha, rounded as Qt rounds it.
inline uint32_t PremultiplyArgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    if (a == 0) return 0;
    uint32_t t = ((r << 16) | b) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    uint32_t x = g * a;
    x = (x + ((x >> 8) & 0xFFu) + 0x80u) & 0xFF00u;
    return x | t | (a << 24);
}

}  // namespace lodestar
