#include "window/content/png_decode.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/inflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#endif

namespace lodestar {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's default limit on each side; the general reader refuses larger pictures.
constexpr uint32_t kMaxSide = 1000000;

uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool IsChunk(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int Channels(uint8_t colourType) {
    switch (colourType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

// The colour types and depths the fast decoder takes (16-bit samples are left to the reader).
bool IsTakenKind(uint8_t colourType, uint8_t depth) {
    switch (colourType) {
        case 0:
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8;
        default:
            return false;
    }
}

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - int{a});
    const int pb = std::abs(p - int{b});
    const int pc = std::abs(p - int{c});
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// The row above added byte by byte; the rows never overlap, so sixteen bytes a step.
void UnfilterUp(uint8_t* row, const uint8_t* prev, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
#endif
    for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

// Reverses one row's filter in place; prev is the row above, already reconstructed (zeros for
// the first row).
template <size_t Bpp>
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
            return true;
        case 2:
            UnfilterUp(row, prev, n);
            return true;
        case 3:
            for (size_t i = 0; i < Bpp && i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
            for (size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
            return true;
        case 4:
            for (size_t i = 0; i < Bpp && i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            for (size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
            return true;
        default:
            return false;
    }
}

#if defined(__SSE2__)
// Four bytes a pixel (8-bit RGBA): the filters that depend on the pixel to the left keep it in a
// register, one pixel a step, instead of a byte a step through memory.
__m128i Load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
void Store32(uint8_t* p, __m128i v) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

std::atomic<bool>& Sse41Allowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}
bool UseSse41() {
    static const bool supported = __builtin_cpu_supports("sse4.1");
    return supported && Sse41Allowed().load(std::memory_order_relaxed);
}

// Paeth with SSSE3's abs and SSE4.1's blends: the chain from one pixel to the next is about a
// third shorter than with SSE2's masks. a only enters through pb, pc and the last blend.
__attribute__((target("sse4.1"))) void UnfilterPaethRgbaSse41(uint8_t* row, const uint8_t* prev,
                                                              size_t n) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += 4) {
        const __m128i b = _mm_cvtepu8_epi16(Load32(prev + i));
        const __m128i x = _mm_cvtepu8_epi16(Load32(row + i));
        const __m128i sb = _mm_sub_epi16(b, c);
        const __m128i pa = _mm_abs_epi16(sb);
        const __m128i sa = _mm_sub_epi16(a, c);
        const __m128i pb = _mm_abs_epi16(sa);
        const __m128i pc = _mm_abs_epi16(_mm_add_epi16(sa, sb));
        // a unless pa > pb or pa > pc; then b unless pb > pc.
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i bOrC = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
        a = _mm_and_si128(_mm_add_epi16(x, _mm_blendv_epi8(a, bOrC, notA)), low);
        Store32(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

bool UnfilterRgba(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
    if (filter == 4 && UseSse41()) {
        UnfilterPaethRgbaSse41(row, prev, n);
        return true;
    }
    const __m128i zero = _mm_setzero_si128();
    switch (filter) {
        case 1: {
            __m128i a = zero;
            for (size_t i = 0; i < n; i += 4) {
                a = _mm_add_epi8(Load32(row + i), a);
                Store32(row + i, a);
            }
            return true;
        }
        case 3: {
            const __m128i one = _mm_set1_epi8(1);
            __m128i a = zero;
            for (size_t i = 0; i < n; i += 4) {
                const __m128i b = Load32(prev + i);
                // The rounded-up mean less the carry: (a + b) / 2 rounded down.
                const __m128i mean =
                    _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                a = _mm_add_epi8(Load32(row + i), mean);
                Store32(row + i, a);
            }
            return true;
        }
        case 4: {
            // In 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|; ties go to a, then b.
            __m128i a = zero;
            __m128i c = zero;
            for (size_t i = 0; i < n; i += 4) {
                const __m128i b = _mm_unpacklo_epi8(Load32(prev + i), zero);
                const __m128i x = _mm_unpacklo_epi8(Load32(row + i), zero);
                const __m128i sb = _mm_sub_epi16(b, c);
                const __m128i sa = _mm_sub_epi16(a, c);
                const __m128i sc = _mm_add_epi16(sa, sb);
                const __m128i pa = _mm_max_epi16(sb, _mm_sub_epi16(zero, sb));
                const __m128i pb = _mm_max_epi16(sa, _mm_sub_epi16(zero, sa));
                const __m128i pc = _mm_max_epi16(sc, _mm_sub_epi16(zero, sc));
                const __m128i useC =
                    _mm_and_si128(_mm_cmplt_epi16(pc, pa), _mm_cmplt_epi16(pc, pb));
                const __m128i useB = _mm_andnot_si128(
                    useC, _mm_andnot_si128(_mm_cmplt_epi16(pc, pb), _mm_cmplt_epi16(pb, pa)));
                __m128i nearest = _mm_andnot_si128(_mm_or_si128(useB, useC), a);
                nearest = _mm_or_si128(nearest, _mm_and_si128(useB, b));
                nearest = _mm_or_si128(nearest, _mm_and_si128(useC, c));
                a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
                Store32(row + i, _mm_packus_epi16(a, zero));
                c = b;
            }
            return true;
        }
        default:
            return Unfilter<4>(filter, row, prev, n);
    }
}
#endif

bool UnfilterRow(size_t bpp, uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (bpp) {
        case 1:
            return Unfilter<1>(filter, row, prev, n);
        case 2:
            return Unfilter<2>(filter, row, prev, n);
        case 3:
            return Unfilter<3>(filter, row, prev, n);
#if defined(__SSE2__)
        default:
            return UnfilterRgba(filter, row, prev, n);
#else
        default:
            return Unfilter<4>(filter, row, prev, n);
#endif
    }
}

// One row of 8-bit RGBA as premultiplied ARGB words.
void PremultiplyRgbaRow(const uint8_t* row, uint32_t* out, uint32_t width) {
    uint32_t x = 0;
#if defined(__SSE2__)
    // Four pixels a step in 16-bit lanes, rounded as PremultiplyArgb: t = c * a, then
    // (t + (t >> 8) + 0x80) >> 8; alpha itself is multiplied by 255, which that gives back.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i full = _mm_set1_epi16(255);
    auto premultiply = [&](__m128i px) {
        __m128i alpha = _mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_or_si128(_mm_andnot_si128(alphaLane, alpha), _mm_and_si128(alphaLane, full));
        __m128i t = _mm_mullo_epi16(px, alpha);
        t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        // R, G, B, A to the B, G, R, A byte order of an ARGB word.
        t = _mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 0, 1, 2));
        return _mm_shufflehi_epi16(t, _MM_SHUFFLE(3, 0, 1, 2));
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i lo = premultiply(_mm_unpacklo_epi8(px, zero));
        const __m128i hi = premultiply(_mm_unpackhi_epi8(px, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = row + 4 * size_t{x};
        out[x] = PremultiplyArgb(p[0], p[1], p[2], p[3]);
    }
}

// The premultiplied colour of each index (palette or grey level), and how many are valid.
struct ColourTable {
    std::array<uint32_t, 256> colours{};
    size_t count = 0;
};

void BuildTable(const PngPlan& plan, ColourTable* table) {
    if (plan.colourType == 3) {
        table->count = plan.paletteEntries;
        for (size_t i = 0; i < plan.paletteEntries; ++i) {
            const uint8_t* p = plan.palette + 3 * i;
            const uint32_t a = i < plan.transparencySize ? plan.transparency[i] : 255;
            table->colours[i] = PremultiplyArgb(p[0], p[1], p[2], a);
        }
        return;
    }
    const uint32_t levels = 1u << plan.bitDepth;
    table->count = levels;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t v = i * 255 / (levels - 1);
        table->colours[i] = PremultiplyArgb(v, v, v, 255);
    }
    if (plan.transparencySize == 2) {
        const uint32_t key = (uint32_t{plan.transparency[0]} << 8) | plan.transparency[1];
        table->colours[key] = 0;  // the plan checked that the key is a level of this depth
    }
}

// Writes one reconstructed row as premultiplied pixels; false when an index lies outside the
// palette.
bool EmitRow(const PngPlan& plan, const ColourTable& table, const uint8_t* row, uint32_t* out) {
    const uint32_t w = plan.width;
    switch (plan.colourType) {
        case 6:
            PremultiplyRgbaRow(row, out, w);
            return true;
        case 4:
            for (uint32_t x = 0; x < w; ++x, row += 2)
                out[x] = PremultiplyArgb(row[0], row[0], row[0], row[1]);
            return true;
        case 2: {
            const bool keyed = plan.transparencySize == 6;
            const uint8_t* t = plan.transparency;
            for (uint32_t x = 0; x < w; ++x, row += 3) {
                if (keyed && row[0] == t[1] && row[1] == t[3] && row[2] == t[5]) {
                    out[x] = 0;
                    continue;
                }
                out[x] = 0xFF000000u | (uint32_t{row[0]} << 16) | (uint32_t{row[1]} << 8) | row[2];
            }
            return true;
        }
        default: {
            const uint32_t depth = plan.bitDepth;
            if (depth == 8) {
                for (uint32_t x = 0; x < w; ++x) {
                    if (row[x] >= table.count) return false;
                    out[x] = table.colours[row[x]];
                }
                return true;
            }
            const uint32_t mask = (1u << depth) - 1;
            const uint32_t perByte = 8 / depth;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t shift = 8 - depth * (1 + x % perByte);
                const uint32_t index = (row[x / perByte] >> shift) & mask;
                if (index >= table.count) return false;
                out[x] = table.colours[index];
            }
            return true;
        }
    }
}

// The inflated rows of one decode, or null when memory runs out. Each thread keeps its buffer up
// to 4 MiB (a 1024 x 1024 RGBA picture), so that decoding a run of icons does not map and fault
// in fresh pages for each one; a larger one lives in *own for this decode only.
uint8_t* ScratchRows(size_t size, std::unique_ptr<uint8_t[]>* own) {
    constexpr size_t kKeep = size_t{4} << 20;
    if (size > kKeep) {
        own->reset(new (std::nothrow) uint8_t[size]);
        return own->get();
    }
    thread_local std::unique_ptr<uint8_t[]> kept;
    thread_local size_t keptSize = 0;
    if (size > keptSize) {
        kept.reset(new (std::nothrow) uint8_t[size]);
        keptSize = kept ? size : 0;
    }
    return kept.get();
}

}  // namespace

bool PlanPngDecode(const uint8_t* bytes, size_t count, PngPlan* plan) {
    *plan = PngPlan{};
    if (bytes == nullptr || count < sizeof kSignature ||
        std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return false;
    size_t pos = sizeof kSignature;
    bool header = false;
    bool ended = false;
    bool imageDataDone = false;  // a chunk followed the IDAT run
    while (!ended) {
        if (count - pos < 12) return false;
        const uint8_t* chunk = bytes + pos;
        const uint32_t length = ReadBe32(chunk);
        const uint8_t* type = chunk + 4;
        if (length > 0x7FFFFFFFu || count - pos - 12 < length) return false;
        for (int i = 0; i < 4; ++i)
            if (!IsLetter(type[i])) return false;
        if (twplatform::Crc32(0, type, 4 + size_t{length}) != ReadBe32(type + 4 + length))
            return false;
        const uint8_t* body = type + 4;
        pos += 12 + size_t{length};
        const bool isImageData = IsChunk(type, "IDAT");
        if (!plan->imageData.empty() && !isImageData) imageDataDone = true;
        if (!header) {
            // The first chunk is the header.
            if (!IsChunk(type, "IHDR") || length != 13) return false;
            plan->width = ReadBe32(body);
            plan->height = ReadBe32(body + 4);
            plan->bitDepth = body[8];
            plan->colourType = body[9];
            if (plan->width == 0 || plan->height == 0 || plan->width > kMaxSide ||
                plan->height > kMaxSide)
                return false;
            if (!IsTakenKind(plan->colourType, plan->bitDepth)) return false;
            if (body[10] != 0 || body[11] != 0 || body[12] != 0) return false;  // interlaced too
            header = true;
        } else if (IsChunk(type, "IHDR")) {
            return false;
        } else if (IsChunk(type, "PLTE")) {
            if (plan->palette != nullptr || !plan->imageData.empty() ||
                plan->transparency != nullptr)
                return false;
            if (length == 0 || length % 3 != 0 || length / 3 > 256) return false;
            if (plan->colourType == 0 || plan->colourType == 4) return false;
            if (plan->colourType == 3 && length / 3 > (1u << plan->bitDepth)) return false;
            plan->palette = body;
            plan->paletteEntries = length / 3;
        } else if (IsChunk(type, "tRNS")) {
            if (plan->transparency != nullptr || !plan->imageData.empty()) return false;
            const uint32_t maxLevel = (1u << plan->bitDepth) - 1;
            switch (plan->colourType) {
                case 0:
                    if (length != 2 || ((uint32_t{body[0]} << 8) | body[1]) > maxLevel)
                        return false;
                    break;
                case 2:
                    if (length != 6 || body[0] != 0 || body[2] != 0 || body[4] != 0) return false;
                    break;
                case 3:
                    if (plan->palette == nullptr || length == 0 || length > plan->paletteEntries)
                        return false;
                    break;
                default:
                    return false;  // the picture has alpha already
            }
            plan->transparency = body;
            plan->transparencySize = length;
        } else if (isImageData) {
            if (imageDataDone) return false;
            if (plan->colourType == 3 && plan->palette == nullptr) return false;
            plan->imageData.push_back({body, length});
        } else if (IsChunk(type, "IEND")) {
            if (length != 0 || plan->imageData.empty()) return false;
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            return false;  // a critical chunk this decoder does not know
        }
    }
    return true;
}

bool DecodePlannedPng(const PngPlan& plan, uint32_t* pixels, size_t strideBytes) {
    const int channels = Channels(plan.colourType);
    if (channels == 0 || plan.imageData.empty() || plan.width == 0 || plan.height == 0)
        return false;
    const size_t bitsPerPixel = size_t(channels) * plan.bitDepth;
    const size_t rowBytes = (size_t{plan.width} * bitsPerPixel + 7) / 8;
    const size_t bpp = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
    const size_t total = (rowBytes + 1) * plan.height;

    // One contiguous zlib stream: the single IDAT in place, or the run of them joined.
    const uint8_t* stream = plan.imageData.front().data;
    size_t streamSize = plan.imageData.front().size;
    std::unique_ptr<uint8_t[]> joined;
    if (plan.imageData.size() > 1) {
        streamSize = 0;
        for (const PngPlan::Piece& piece : plan.imageData) streamSize += piece.size;
        joined.reset(new (std::nothrow) uint8_t[streamSize]);
        if (!joined) return false;
        size_t at = 0;
        for (const PngPlan::Piece& piece : plan.imageData) {
            if (piece.size) std::memcpy(joined.get() + at, piece.data, piece.size);
            at += piece.size;
        }
        stream = joined.get();
    }
    // zlib refuses a back-reference beyond the window its header names, libdeflate does not
    // look: below 32 KB, take the stream only when the window holds all of the rows anyway.
    const uint32_t windowBits = (stream[0] >> 4) + 8;
    if (streamSize < 2 || (windowBits < 15 && total > (size_t{1} << windowBits))) return false;
    std::unique_ptr<uint8_t[]> ownRows;
    uint8_t* const rows = ScratchRows(total, &ownRows);
    if (rows == nullptr || !twplatform::InflateZlibExact(stream, streamSize, rows, total))
        return false;
    joined.reset();

    ColourTable table;
    if (plan.colourType == 0 || plan.colourType == 3) BuildTable(plan, &table);
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[rowBytes]());
    if (!zeros) return false;
    const uint8_t* prev = zeros.get();
    auto* out = reinterpret_cast<uint8_t*>(pixels);
    for (uint32_t y = 0; y < plan.height; ++y) {
        uint8_t* line = rows + size_t{y} * (rowBytes + 1);
        uint8_t* row = line + 1;
        if (!UnfilterRow(bpp, line[0], row, prev, rowBytes)) return false;
        if (!EmitRow(plan, table, row, reinterpret_cast<uint32_t*>(out + size_t{y} * strideBytes)))
            return false;
        prev = row;
    }
    return true;
}

void AllowPngSse41(bool allowed) {
#if defined(__SSE2__)
    Sse41Allowed().store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

}  // namespace lodestar
