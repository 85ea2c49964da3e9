// The fast PNG and JPEG paths against Qt's own reader: PNGs written by libpng in every colour
// type, bit depth, filter and tRNS form the fast path takes (and some it leaves to the reader),
// JPEGs written by Qt in the forms it writes, damaged and truncated files, the size limit, and
// every picture of the built-in pack.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cstring>
#include <string>
#include <vector>

#include "platform/jpeg_decode.h"
#include "resources/builtin_content.h"
#include "tests/support/offscreen_gui.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"
#include "window/content/png_decode.h"

namespace lodestar {
namespace {

const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new twtest::OffscreenGui("png_decode_test"));

// What DecodeImageBytes gave before the fast path: Qt's reader, then a painter copy onto a
// transparent premultiplied bitmap.
QImage ReferenceDecode(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif") return {};
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return {};
    QImage image(decoded.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(0, 0, decoded);
    return image;
}

// Same size, format and every pixel; describes the first difference.
::testing::AssertionResult SamePixels(const QImage& got, const QImage& want) {
    if (got.size() != want.size() || got.format() != want.format())
        return ::testing::AssertionFailure()
               << "got " << got.width() << "x" << got.height() << " format " << got.format()
               << ", want " << want.width() << "x" << want.height() << " format " << want.format();
    for (int y = 0; y < want.height(); ++y) {
        const auto* g = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
        const auto* w = reinterpret_cast<const uint32_t*>(want.constScanLine(y));
        for (int x = 0; x < want.width(); ++x)
            if (g[x] != w[x])
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": got "
                                                     << std::hex << g[x] << ", want " << w[x];
    }
    return ::testing::AssertionSuccess();
}

QImage Decode(const std::string& bytes) {
    auto image = DecodeImageBytes(bytes.data(), bytes.size());
    return image ? *image : QImage();
}

bool FastPathTakes(const std::string& bytes) {
    PngPlan plan;
    return PlanPngDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &plan);
}

// The fast path alone decodes the bytes.
bool FastPathDecodes(const std::string& bytes) {
    PngPlan plan;
    if (!PlanPngDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &plan))
        return false;
    std::vector<uint32_t> pixels(size_t{plan.width} * plan.height);
    return DecodePlannedPng(plan, pixels.data(), size_t{plan.width} * 4);
}

struct PngSpec {
    const char* name;
    int colourType;  // PNG_COLOR_TYPE_*
    int depth;
    int filters;  // PNG_FILTER_* (one forces that filter on every row)
    bool transparency = false;
    bool interlaced = false;
    int width = 37;  // odd, so that packed rows end inside a byte
    int height = 23;
};

// One sample of `depth` bits at (x, y, channel): a varied picture with the extremes in it.
unsigned Sample(int x, int y, int c, int depth) {
    const unsigned max = (1u << depth) - 1;
    const unsigned v = static_cast<unsigned>(x * 37 + y * 91 + c * 53 + (x * y) % 7);
    if ((x + c) % 11 == 0) return 0;
    if ((y + c) % 13 == 0) return max;
    return v % (max + 1);
}

// The PNG libpng writes for the spec; IDAT is split every 512 bytes so that most files hold
// several of them.
std::string WritePng(const PngSpec& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed on " << s.name;
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_filter(png, 0, s.filters);
    png_set_compression_buffer_size(png, 512);
    const int levels = 1 << s.depth;
    std::vector<png_color> palette;
    if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < levels; ++i)
            palette.push_back({static_cast<png_byte>(i * 97), static_cast<png_byte>(255 - i * 5),
                               static_cast<png_byte>(i * 31 + 7)});
        png_set_PLTE(png, info, palette.data(), levels);
    }
    std::vector<png_byte> alphas;
    png_color_16 key{};
    if (s.transparency) {
        if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
            // Fewer alphas than entries: the rest stay opaque.
            for (int i = 0; i < (levels + 1) / 2; ++i)
                alphas.push_back(static_cast<png_byte>(i * 255 / std::max(1, levels / 2)));
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        } else {
            // The colour of pixel (1, 1), so that the key really occurs.
            key.gray = static_cast<png_uint_16>(Sample(1, 1, 0, s.depth));
            key.red = key.gray;
            key.green = static_cast<png_uint_16>(Sample(1, 1, 1, s.depth));
            key.blue = static_cast<png_uint_16>(Sample(1, 1, 2, s.depth));
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    const int channels = s.colourType == PNG_COLOR_TYPE_RGBA         ? 4
                         : s.colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    const size_t rowBytes = (static_cast<size_t>(s.width) * channels * s.depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(s.height, std::vector<png_byte>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < s.height; ++y) {
        size_t bit = 0;
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < channels; ++c, bit += s.depth) {
                unsigned v = Sample(x, y, c, s.depth);
                if (s.colourType == PNG_COLOR_TYPE_PALETTE) v %= levels;
                if (s.depth == 16) {
                    rows[y][bit / 8] = static_cast<png_byte>(v >> 8);
                    rows[y][bit / 8 + 1] = static_cast<png_byte>(v);
                } else {
                    rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - s.depth - bit % 8));
                }
            }
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

class PngKinds : public ::testing::TestWithParam<std::pair<PngSpec, bool>> {};

TEST_P(PngKinds, DecodeAsQtDoes) {
    const auto& [spec, fast] = GetParam();
    const std::string bytes = WritePng(spec);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(FastPathTakes(bytes), fast);
    const QImage want = ReferenceDecode(bytes);
    ASSERT_FALSE(want.isNull());
    EXPECT_TRUE(SamePixels(Decode(bytes), want));
    // The same through the SSE2 code a processor without SSE4.1 runs.
    AllowPngSse41(false);
    EXPECT_TRUE(SamePixels(Decode(bytes), want));
    AllowPngSse41(true);
}

constexpr int kAll = PNG_ALL_FILTERS;
std::pair<PngSpec, bool> Fast(PngSpec s) { return {s, true}; }
std::pair<PngSpec, bool> Reader(PngSpec s) { return {s, false}; }

INSTANTIATE_TEST_SUITE_P(
    Table, PngKinds,
    ::testing::Values(
        Fast({"rgba8_none", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_NONE}),
        Fast({"rgba8_sub", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_SUB}),
        Fast({"rgba8_up", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_UP}),
        Fast({"rgba8_average", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_AVG}),
        Fast({"rgba8_paeth", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_PAETH}),
        Fast({"rgba8_adaptive", PNG_COLOR_TYPE_RGBA, 8, kAll, false, false, 128, 128}),
        Fast({"rgba8_one_pixel", PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_PAETH, false, false, 1, 1}),
        Fast({"rgb8_sub", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_SUB}),
        Fast({"rgb8_average", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG}),
        Fast({"rgb8_paeth", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH}),
        Fast({"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, kAll, true}),
        Fast({"grey_alpha8_paeth", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_FILTER_PAETH}),
        Fast({"grey_alpha8_average", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_FILTER_AVG}),
        Fast({"grey1", PNG_COLOR_TYPE_GRAY, 1, kAll}),
        Fast({"grey2", PNG_COLOR_TYPE_GRAY, 2, kAll}),
        Fast({"grey4", PNG_COLOR_TYPE_GRAY, 4, PNG_FILTER_PAETH}),
        Fast({"grey8", PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_AVG}),
        Fast({"grey1_trns", PNG_COLOR_TYPE_GRAY, 1, kAll, true}),
        Fast({"grey4_trns", PNG_COLOR_TYPE_GRAY, 4, kAll, true}),
        Fast({"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, kAll, true}),
        Fast({"palette1", PNG_COLOR_TYPE_PALETTE, 1, kAll}),
        Fast({"palette2", PNG_COLOR_TYPE_PALETTE, 2, kAll}),
        Fast({"palette4", PNG_COLOR_TYPE_PALETTE, 4, PNG_FILTER_SUB}),
        Fast({"palette8", PNG_COLOR_TYPE_PALETTE, 8, PNG_FILTER_PAETH}),
        Fast({"palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, kAll, true}),
        Fast({"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, kAll, true}),
        // Left to Qt's reader; the in-place conversion must still match the painter copy.
        Reader({"rgba16", PNG_COLOR_TYPE_RGBA, 16, kAll}),
        Reader({"rgb16", PNG_COLOR_TYPE_RGB, 16, kAll}),
        Reader({"grey16", PNG_COLOR_TYPE_GRAY, 16, kAll}),
        Reader({"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, kAll}),
        Reader({"rgba8_interlaced", PNG_COLOR_TYPE_RGBA, 8, kAll, false, true}),
        Reader({"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, kAll, true, true})),
    [](const auto& info) { return std::string(info.param.first.name); });

// Qt's other formats (JPEG, GIF, also one that leaves a pixel undrawn) come out as the painter
// copy made them.
TEST(ImageDecode, OtherFormatsMatchThePainterCopy) {
    QImage source(61, 33, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 4, y * 7, (x * y) % 256, 255));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPEG"));
    const std::string gif(
        "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
        ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
    // Two pixels, the second transparent (a graphic control extension).
    const std::string transparentGif(
        "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
        "\x21\xf9\x04\x01\x00\x00\x01\x00"
        ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00;",
        43);
    for (const std::string& bytes : {jpeg.toStdString(), gif, transparentGif}) {
        const QImage want = ReferenceDecode(bytes);
        ASSERT_FALSE(want.isNull());
        EXPECT_TRUE(SamePixels(Decode(bytes), want));
    }
}

uint32_t Crc(const std::string& s, size_t from, size_t n) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data() + from), static_cast<uInt>(n)));
}

void PutBe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A chunk of the given type and body, with its length and CRC.
std::string Chunk(const char* type, const std::string& body) {
    std::string c(4, '\0');
    PutBe32(c, 0, static_cast<uint32_t>(body.size()));
    c += type;
    c += body;
    const uint32_t crc = Crc(c, 4, 4 + body.size());
    c += std::string(4, '\0');
    PutBe32(c, c.size() - 4, crc);
    return c;
}

// Where the chunk of a type starts (its length field), or npos.
size_t FindChunk(const std::string& png, const char* type) {
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t n = (uint32_t(uint8_t(png[pos])) << 24) |
                           (uint32_t(uint8_t(png[pos + 1])) << 16) |
                           (uint32_t(uint8_t(png[pos + 2])) << 8) | uint8_t(png[pos + 3]);
        if (png.compare(pos + 4, 4, type) == 0) return pos;
        pos += 12 + n;
    }
    return std::string::npos;
}

// A PNG (16 x 8 RGBA unless told) whose only IDAT holds `raw` (filter bytes and rows) as zlib
// compresses it.
std::string PngWithRows(const std::string& raw, uint32_t width = 16, uint32_t height = 8,
                        uint8_t colourType = 6, uint8_t depth = 8) {
    std::string ihdr(13, '\0');
    PutBe32(ihdr, 0, width);
    PutBe32(ihdr, 4, height);
    ihdr[8] = static_cast<char>(depth);
    ihdr[9] = static_cast<char>(colourType);
    uLongf size = compressBound(raw.size());
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 1);
    z.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", z) +
           Chunk("IEND", "");
}

std::string Rows(uint8_t filter, size_t rows = 8) {
    std::string raw;
    for (size_t y = 0; y < rows; ++y) {
        raw.push_back(static_cast<char>(filter));
        for (int i = 0; i < 64; ++i) raw.push_back(static_cast<char>(i * 3 + y));
    }
    return raw;
}

TEST(PngDecode, PremultipliesAsQt) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t other = 255 - c;
            ASSERT_EQ(PremultiplyArgb(c, other, c / 2, a), qPremultiply(qRgba(c, other, c / 2, a)))
                << c << " " << a;
        }
    // Every colour value under every alpha, through the decoder's row loop: a 255 x 256 RGBA
    // PNG whose pixel (c, a) holds red c, green 255 - c, blue c / 2 and alpha a.
    std::string raw;
    for (uint32_t a = 0; a < 256; ++a) {
        raw.push_back(0);
        for (uint32_t c = 0; c < 255; ++c)
            raw += {static_cast<char>(c), static_cast<char>(255 - c), static_cast<char>(c / 2),
                    static_cast<char>(a)};
    }
    const std::string bytes = PngWithRows(raw, 255, 256);
    ASSERT_TRUE(FastPathTakes(bytes));
    const QImage image = Decode(bytes);
    ASSERT_EQ(image.size(), QSize(255, 256));
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 255; ++c)
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(image.constScanLine(a))[c],
                      qPremultiply(qRgba(c, 255 - c, c / 2, a)))
                << c << " " << a;
}

// Damaged files: the fast path either declines them or gives what Qt gives, and what Qt
// refuses stays null.
TEST(PngDecode, DamagedFilesDecodeAsQtDoes) {
    const std::string good = WritePng({"good", PNG_COLOR_TYPE_RGBA, 8, kAll, false, false, 40, 30});
    ASSERT_TRUE(FastPathTakes(good));
    const size_t idat = FindChunk(good, "IDAT");
    const size_t iend = FindChunk(good, "IEND");
    ASSERT_NE(idat, std::string::npos);

    struct Case {
        std::string name;
        std::string bytes;
        bool fast;  // the fast path decodes it
        bool null;  // Qt's reader gives nothing either
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t{7}, size_t{20}, idat + 10, idat + 40, (idat + iend) / 2, iend})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), false, true});
    // Only the end of IEND missing: Qt keeps the picture, and the fast path leaves it to Qt.
    cases.push_back({"cut in IEND", good.substr(0, good.size() - 1), false, false});
    {
        std::string b = good;
        b[idat + 30] ^= 0x55;  // CRC no longer matches
        cases.push_back({"idat crc", b, false, true});
    }
    {
        // The deflate data damaged, its CRC mended: the stream itself is found corrupt.
        std::string b = good;
        const uint32_t n = (uint32_t(uint8_t(b[idat + 2])) << 8) | uint8_t(b[idat + 3]);
        b[idat + 8 + n / 2] ^= 0x5A;
        PutBe32(b, idat + 8 + n, Crc(b, idat + 4, 4 + n));
        cases.push_back({"deflate data", b, false, true});
    }
    {
        std::string b = good;
        b[17] ^= 0x01;  // the IHDR width, CRC unmended
        cases.push_back({"ihdr crc", b, false, true});
    }
    {
        // The zlib header names a 256-byte window, smaller than the rows, whose second half
        // repeats the first 260 bytes back: left to Qt, where zlib decides what such a
        // reference gives.
        std::string raw;
        uint32_t seed = 7;
        for (int i = 0; i < 4 * 65; ++i) {
            seed = seed * 1103515245u + 12345u;
            raw.push_back(i % 65 == 0 ? '\0' : static_cast<char>(seed >> 24));
        }
        raw += raw;
        std::string b = PngWithRows(raw);
        const size_t at = FindChunk(b, "IDAT");
        const uint32_t n = (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
        b[at + 8] = 0x08;  // CMF: deflate, window 2^(0 + 8)
        b[at + 9] = 0x1D;  // FLG: (0x08 << 8 | 0x1D) is a multiple of 31
        PutBe32(b, at + 8 + n, Crc(b, at + 4, 4 + n));
        cases.push_back({"small window", b, false, false});
    }
    cases.push_back({"filter 5", PngWithRows(Rows(5)), false, true});
    cases.push_back({"short stream", PngWithRows(Rows(1, 7)), false, true});
    cases.push_back({"long stream", PngWithRows(Rows(1, 9)), false, false});
    cases.push_back({"every filter", PngWithRows(Rows(4)), true, false});
    {
        // An unknown critical chunk before IEND.
        std::string b = good.substr(0, iend) + Chunk("ZZZZ", "x") + good.substr(iend);
        cases.push_back({"unknown critical chunk", b, false, true});
        // An unknown ancillary chunk is skipped.
        b = good.substr(0, iend) + Chunk("zzZz", "x") + good.substr(iend);
        cases.push_back({"ancillary chunk", b, true, false});
    }
    {
        std::string b = good.substr(0, iend) + Chunk("IDAT", "") + Chunk("tEXt", "a") +
                        Chunk("IDAT", "") + good.substr(iend);
        cases.push_back({"split image data", b, false, false});  // Qt only warns
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FastPathDecodes(c.bytes), c.fast);
        const QImage want = ReferenceDecode(c.bytes);
        EXPECT_EQ(want.isNull(), c.null);
        EXPECT_TRUE(SamePixels(Decode(c.bytes), want));
    }
}

TEST(ImageDecode, AllocationLimit) {
    // 4096 x 4096 x 4 bytes is exactly the limit; one row more is over it.
    for (const uint32_t height : {4096u, 4097u}) {
        SCOPED_TRACE(height);
        std::string raw(size_t{height} * (1 + 4096 * 4), '\0');
        for (size_t i = 0; i < raw.size(); i += 4099) raw[i] = 0x41;  // some colour, in rows
        for (uint32_t y = 0; y < height; ++y) raw[size_t{y} * (1 + 4096 * 4)] = 0;
        const std::string bytes = PngWithRows(raw, 4096, height);
        ASSERT_TRUE(FastPathTakes(bytes));
        const QImage got = Decode(bytes);
        EXPECT_EQ(got.isNull(), height > 4096);
        if (!got.isNull()) {
            EXPECT_TRUE(SamePixels(got, ReferenceDecode(bytes)));
        }
    }
    // Wider than libpng's default limit: left to the reader, which refuses it.
    const uint32_t wide = 1000001;
    std::string row(1 + (wide + 7) / 8, '\x55');
    row[0] = 0;
    const std::string bytes = PngWithRows(row, wide, 1, 0, 1);
    EXPECT_FALSE(FastPathTakes(bytes));
    EXPECT_TRUE(Decode(bytes).isNull());
    EXPECT_TRUE(ReferenceDecode(bytes).isNull());
}

struct JpegSpec {
    const char* name;
    QImage::Format format;
    int quality;
    bool progressive;
    bool exifRotated;  // an Exif block that says "rotate 90 degrees"
    bool fast;
};

// The Exif APP1 segment of one orientation tag (6: rotate 90 degrees clockwise), little-endian.
const std::string kExifRotate90(
    "\xFF\xE1\x00\x22"
    "Exif\0\0"
    "II*\0\x08\0\0\0"
    "\x01\0"
    "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
    "\0\0\0\0",
    36);

std::string WriteJpeg(const JpegSpec& spec, int width = 45, int height = 29) {
    QImage source(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.setPixel(x, y, qRgb((x * 13 + y * 3) % 256, (y * 17) % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(spec.quality);
    writer.setProgressiveScanWrite(spec.progressive);
    EXPECT_TRUE(writer.write(source.convertToFormat(spec.format))) << spec.name;
    std::string out = bytes.toStdString();
    if (spec.exifRotated) out.insert(2, kExifRotate90);  // right after the start of image
    return out;
}

bool JpegFastPathDecodes(const std::string& bytes) {
    std::vector<uint8_t> rows;
    return twplatform::DecodePlainJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                       [&](uint32_t w, uint32_t h, size_t* stride) {
                                           *stride = size_t{w} * 4;
                                           rows.resize(*stride * h);
                                           return rows.data();
                                       });
}

TEST(JpegDecode, KindsDecodeAsQtDoes) {
    const JpegSpec specs[] = {
        {"baseline", QImage::Format_RGB32, 75, false, false, true},
        {"quality 100", QImage::Format_RGB32, 100, false, false, true},
        {"quality 10", QImage::Format_RGB32, 10, false, false, true},
        {"progressive", QImage::Format_RGB32, 80, true, false, true},
        // Left to the reader: one component, and an Exif orientation.
        {"grey", QImage::Format_Grayscale8, 75, false, false, false},
        {"rotated", QImage::Format_RGB32, 75, false, true, false},
    };
    for (const JpegSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        const std::string bytes = WriteJpeg(spec);
        EXPECT_EQ(JpegFastPathDecodes(bytes), spec.fast);
        const QImage want = ReferenceDecode(bytes);
        ASSERT_FALSE(want.isNull());
        EXPECT_TRUE(SamePixels(Decode(bytes), want));
    }
}

// Cut or damaged JPEGs make libjpeg warn or fail: the fast path leaves them to Qt, which gives
// what it always gave (for a cut file the rows it had, the rest grey).
TEST(JpegDecode, DamagedFilesDecodeAsQtDoes) {
    const std::string good =
        WriteJpeg({"good", QImage::Format_RGB32, 90, false, false, true}, 160, 96);
    ASSERT_TRUE(JpegFastPathDecodes(good));
    std::vector<std::pair<std::string, std::string>> cases;
    for (size_t cut : {size_t{2}, size_t{100}, good.size() / 2, good.size() - 2})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    std::string damaged = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 40; ++i) damaged[i] = '\xFF';
    cases.push_back({"markers in the data", damaged});
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(JpegFastPathDecodes(bytes));
        EXPECT_TRUE(SamePixels(Decode(bytes), ReferenceDecode(bytes)));
    }
    // A JPEG over the allocation limit is refused (its header claims 8192 x 8192).
    std::string huge = good;
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = '\x20';
    huge[sof + 6] = 0;
    huge[sof + 7] = '\x20';
    huge[sof + 8] = 0;
    EXPECT_TRUE(Decode(huge).isNull());
    EXPECT_TRUE(ReferenceDecode(huge).isNull());
}

TEST(ImageDecode, BuiltinPackDecodesAsQtDoes) {
    const std::string_view pack =
        twresources::BuiltinContentDocument(static_cast<int>(ContentDoc::IconPack));
    const IconIndexMap index = ReadIconPackIndex(pack);
    ASSERT_GT(index.size(), 100u);
    size_t fast = 0;
    size_t fastJpeg = 0;
    for (const auto& [name, entry] : index) {
        std::string_view view;
        ASSERT_TRUE(IconEntryBytes(pack, entry, &view));
        const std::string bytes(view);
        fast += FastPathTakes(bytes);
        fastJpeg += JpegFastPathDecodes(bytes);
        const QImage want = ReferenceDecode(bytes);
        ASSERT_FALSE(want.isNull()) << name;
        EXPECT_TRUE(SamePixels(Decode(bytes), want)) << name;
    }
    EXPECT_GT(fast, 150u);  // every PNG and JPEG of the pack takes its fast path
    EXPECT_GT(fastJpeg, 10u);
}

}  // namespace
}  // namespace lodestar
