// Whole-buffer zlib decompression and CRC-32 (libdeflate), for decoders that know the size of
// what they unpack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twplatform {

// Inflates one complete zlib stream (RFC 1950, Adler-32 checked) that fills the whole input into
// exactly outSize bytes at out. False when the stream is corrupt, ends early, holds more or less
// than outSize bytes, or is followed by further input. Safe on any thread.
bool InflateZlibExact(const void* in, size_t inSize, void* out, size_t outSize);

// CRC-32 (ISO 3309, as PNG and gzip use it) of the bytes, continuing from crc (0 to start).
uint32_t Crc32(uint32_t crc, const void* bytes, size_t count);

}  // namespace twplatform
