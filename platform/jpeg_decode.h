// Decoding plain colour JPEGs straight into 32-bit rows (libjpeg-turbo), with libjpeg's default
// settings: the accurate integer IDCT and smooth upsampling, so the pixels are libjpeg's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace twplatform {

// Where the decoder writes: called once with the picture's size; gives the first row (rows
// `*stride` bytes apart, each at least width * 4 bytes) or null to stop.
using JpegRowsFor = std::function<uint8_t*(uint32_t width, uint32_t height, size_t* stride)>;

// Decodes a three-component (YCbCr or RGB) JPEG into words 0xFFRRGGBB in host order. False,
// with nothing promised about the rows, for any other JPEG (grey, CMYK, with Exif data, whose
// orientation a reader may apply), for bytes libjpeg refuses or warns about (damaged or cut
// short), or when rowsFor gives null. Safe on any thread.
bool DecodePlainJpeg(const uint8_t* bytes, size_t count, const JpegRowsFor& rowsFor);

}  // namespace twplatform
