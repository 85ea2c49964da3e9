#include "platform/inflate.h"

#include <libdeflate.h>

#include <memory>

namespace twplatform {
namespace {

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: it holds about 32 KB of tables that every call reuses.
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

}  // namespace

bool InflateZlibExact(const void* in, size_t inSize, void* out, size_t outSize) {
    libdeflate_decompressor* d = ThreadDecompressor();
    if (d == nullptr || in == nullptr || out == nullptr) return false;
    size_t used = 0;
    size_t written = 0;
    // A stream that holds more than outSize bytes fails with LIBDEFLATE_INSUFFICIENT_SPACE.
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, in, inSize, out, outSize, &used, &written);
    return r == LIBDEFLATE_SUCCESS && used == inSize && written == outSize;
}

uint32_t Crc32(uint32_t crc, const void* bytes, size_t count) {
    return libdeflate_crc32(crc, bytes, count);
}

}  // namespace twplatform
