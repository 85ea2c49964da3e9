#include "platform/jpeg_decode.h"

#include <csetjmp>
#include <cstring>

// clang-format off
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
// clang-format on

namespace twplatform {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the decode below. No C++ object with a destructor lives between the setjmp and libjpeg's calls.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Warnings (corrupt data, a premature end) are counted, not printed.
void CountWarning(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}
void SilentMessage(j_common_ptr) {}

bool HasExif(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return true;
    return false;
}

// The decode itself; a separate function so that the only locals across setjmp are plain.
bool Decode(jpeg_decompress_struct* info, ErrorJump* errors, const uint8_t* bytes, size_t count,
            const JpegRowsFor& rowsFor) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(count));
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (info->num_components != 3 || info->out_color_space != JCS_RGB ||
        (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB) ||
        HasExif(*info) || errors->manager.num_warnings != 0)
        return false;
    info->out_color_space = JCS_EXT_BGRA;  // B, G, R, 0xFF: a 0xFFRRGGBB word on this host
    if (!jpeg_start_decompress(info)) return false;
    size_t stride = 0;
    uint8_t* first = rowsFor(info->output_width, info->output_height, &stride);
    if (first == nullptr) return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[8];
        JDIMENSION n = 0;
        for (; n < 8 && info->output_scanline + n < info->output_height; ++n)
            rows[n] = first + size_t{info->output_scanline + n} * stride;
        if (jpeg_read_scanlines(info, rows, n) == 0) return false;
    }
    if (!jpeg_finish_decompress(info)) return false;
    return errors->manager.num_warnings == 0;
}

}  // namespace

bool DecodePlainJpeg(const uint8_t* bytes, size_t count, const JpegRowsFor& rowsFor) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BGRA bytes are an ARGB word");
    if (bytes == nullptr || count < 4) return false;
    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ErrorExit;
    errors.manager.emit_message = CountWarning;
    errors.manager.output_message = SilentMessage;
    const bool ok = Decode(&info, &errors, bytes, count, rowsFor);
    jpeg_destroy_decompress(&info);
    return ok;
}

}  // namespace twplatform
