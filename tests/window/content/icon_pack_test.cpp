#include "window/content/icon_pack.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/offscreen_gui.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"

namespace lodestar {
namespace {

const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new twtest::OffscreenGui("icon_pack_test", {}, [] {
        ReleaseIconCaches();
        ClearPinnedContent();
    }));

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct PackEntry {
    std::string name;
    std::string data;
};

// A pack with its entries' data right after the table.
std::string MakePack(const std::vector<PackEntry>& entries, uint32_t count = UINT32_MAX) {
    std::string table;
    uint64_t dataStart = 10;
    for (const auto& e : entries) dataStart += 10 + e.name.size();
    uint64_t offset = dataStart;
    for (const auto& e : entries) {
        table.push_back(static_cast<char>(e.name.size() & 0xFF));
        table.push_back(static_cast<char>(e.name.size() >> 8));
        table += e.name;
        PutU32(table, static_cast<uint32_t>(offset));
        PutU32(table, static_cast<uint32_t>(e.data.size()));
        offset += e.data.size();
    }
    std::string pack("TWIP1\0", 6);
    PutU32(pack, count == UINT32_MAX ? static_cast<uint32_t>(entries.size()) : count);
    pack += table;
    for (const auto& e : entries) pack += e.data;
    return pack;
}

std::string Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

uint32_t Crc32(const std::string& s, size_t from, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + n; ++i) {
        crc ^= static_cast<unsigned char>(s[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Rewrites the big-endian CRC that follows a chunk's type and data.
void PutCrc(std::string& s, size_t from, size_t n) {
    const uint32_t crc = Crc32(s, from, n);
    for (int i = 0; i < 4; ++i) s[from + n + i] = static_cast<char>(crc >> (24 - 8 * i));
}

std::string Png(int w, int h, QRgb colour = 0xFF3DE9FF) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return Encode(image, "PNG");
}

TEST(IconPack, Recognition) {
    EXPECT_TRUE(IsIconPack(std::string("TWIP1\0\0\0\0\0", 10)));
    EXPECT_FALSE(IsIconPack(std::string("TWIP1\0\0\0\0", 9)));
    EXPECT_FALSE(IsIconPack(std::string("TWIP1x\0\0\0\0", 10)));
    EXPECT_FALSE(IsIconPack(""));
}

TEST(IconPack, TableRules) {
    // Duplicate names: the later one wins.
    std::string pack = MakePack({{"a", "1111"}, {"b", "22"}, {"a", "333"}});
    IconIndexMap index = ReadIconPackIndex(pack);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index["a"].size, 3u);

    // An entry whose data runs past the end is skipped; later entries are still read.
    pack = MakePack({{"a", "1111"}, {"b", "22"}, {"c", "3"}});
    const size_t sizeOfA = 10 + 2 + 1 + 4;  // header, length, name, offset
    pack[sizeOfA] = '\x7F';                 // a's size becomes huge
    index = ReadIconPackIndex(pack);
    EXPECT_EQ(index.count("a"), 0u);
    EXPECT_EQ(index.count("b"), 1u);
    EXPECT_EQ(index.count("c"), 1u);

    // A count larger than the table reads what fits; a truncated table stops there.
    pack = MakePack({{"a", ""}, {"bb", ""}}, 1000);
    EXPECT_EQ(ReadIconPackIndex(pack).size(), 2u);
    pack = MakePack({{"a", "x"}, {"bb", "y"}});
    pack.resize(10 + 11 + 5);  // the second entry is cut
    index = ReadIconPackIndex(pack);
    EXPECT_EQ(index.size(), 0u);  // "a"'s data lay behind the table, which is gone now
    EXPECT_TRUE(ReadIconPackIndex("TWIP1").empty());

    // Offsets near 2^32 do not wrap.
    pack = MakePack({{"a", "x"}});
    for (int i = 0; i < 4; ++i) pack[13 + i] = '\xFF';
    EXPECT_TRUE(ReadIconPackIndex(pack).empty());

    std::string_view bytes;
    EXPECT_FALSE(IconEntryBytes("short", IconEntry{2, 10}, &bytes));
    EXPECT_FALSE(IconEntryBytes("short", IconEntry{UINT64_MAX, 2}, &bytes));
    ASSERT_TRUE(IconEntryBytes("short", IconEntry{1, 3}, &bytes));
    EXPECT_EQ(bytes, "hor");
}

TEST(IconPack, NamesFromReferences) {
    struct {
        const char* ref;
        const char* name;
    } cases[] = {{"coin", "coin"},
                 {"https://x.example/a#coin", "coin"},
                 {"https://x.example/a%23coin", "coin"},
                 {"a#b%23coin#x", "coin#x"},
                 {"a%23b%23coin", "coin"},
                 {"a#", ""},
                 {"%23", ""},
                 {"#", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(IconNameFromRef(c.ref), c.name) << c.ref;
}

TEST(IconPack, Fnv1a64) {
    EXPECT_EQ(Fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
}

TEST(Images, DecodeFormatsAndRefusals) {
    auto png = Png(3, 2);
    auto image = DecodeImageBytes(png.data(), png.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(3, 2));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image->pixel(1, 1), 0xFF3DE9FFu);

    QImage rgb(5, 4, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    const std::string jpeg = Encode(rgb, "JPEG");
    image = DecodeImageBytes(jpeg.data(), jpeg.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(5, 4));

    // A 1 x 1 GIF with one red pixel (Qt reads GIF but cannot write it).
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
    image = DecodeImageBytes(gif.data(), gif.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), 0xFFFF0000u);

    const std::string bmp = Encode(rgb, "BMP");
    EXPECT_FALSE(DecodeImageBytes(bmp.data(), bmp.size()));  // only PNG, JPEG and GIF
    EXPECT_FALSE(DecodeImageBytes("not an image", 12));
    EXPECT_FALSE(DecodeImageBytes(png.data(), png.size() / 2));
    EXPECT_FALSE(DecodeImageBytes(nullptr, 0));

    // A small file that claims a huge picture is refused before its pixels are allocated.
    std::string huge = Png(1, 1);
    // IHDR width and height live at bytes 16 to 23; claim 30000 x 30000 (about 3.4 GB).
    const unsigned char dims[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    for (int i = 0; i < 8; ++i) huge[16 + i] = static_cast<char>(dims[i]);
    PutCrc(huge, 12, 17);  // the chunk stays well-formed, so only the size can refuse it
    EXPECT_FALSE(DecodeImageBytes(huge.data(), huge.size()));
}

void PublishPack(const std::string& pack) {
    auto content = std::make_shared<Content>();
    content->raw[static_cast<size_t>(ContentDoc::IconPack)] = pack;
    PublishContent(std::move(content));
    PinLatestContent();
}

TEST(Images, IconCacheFollowsThePack) {
    int hookCalls = 0;
    SetIconPackChangedHook([&] { ++hookCalls; });
    const std::string pack = MakePack({{"coin", Png(4, 4)}, {"bad", "garbage"}});
    PublishPack(pack);
    const size_t decodes = IconDecodeCount();
    const QImage* coin = GetIconBitmap("https://site.example/i%23coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->width(), 4);
    EXPECT_EQ(GetIconBitmap("coin"), coin);
    EXPECT_EQ(GetIconBitmap("x#coin"), coin);
    EXPECT_EQ(GetIconBitmap("missing"), nullptr);
    EXPECT_EQ(GetIconBitmap("missing"), nullptr);
    EXPECT_EQ(GetIconBitmap("bad"), nullptr);
    EXPECT_EQ(GetIconBitmap("bad"), nullptr);
    EXPECT_EQ(GetIconBitmap(""), nullptr);
    EXPECT_EQ(IconDecodeCount() - decodes, 2u);  // coin and bad, once each
    const int hooksAfterFirst = hookCalls;

    // The same bytes in a new snapshot keep the decoded icons.
    PublishPack(pack);
    EXPECT_EQ(GetIconBitmap("coin"), coin);
    EXPECT_EQ(hookCalls, hooksAfterFirst);

    // One changed byte anywhere drops them.
    std::string changed = pack;
    changed.back() ^= 1;
    PublishPack(changed);
    EXPECT_NE(GetIconBitmap("coin"), nullptr);
    EXPECT_EQ(hookCalls, hooksAfterFirst + 1);
    EXPECT_EQ(IconDecodeCount() - decodes, 3u);

    // An invalid pack leaves the index empty.
    PublishPack("nope");
    EXPECT_EQ(GetIconBitmap("coin"), nullptr);
    EXPECT_TRUE(CurrentIconIndex().empty());
    SetIconPackChangedHook({});
}

TEST(Images, DecodingAheadFillsTheCacheAsGetIconBitmapWould) {
    const std::string pack = MakePack({{"red", Png(6, 5, 0xFFFF0000)},
                                       {"green", Png(7, 3, 0xFF00FF00)},
                                       {"blue", Png(2, 9, 0xFF0000FF)},
                                       {"bad", "garbage"},
                                       {"kept", Png(3, 3)}});
    PublishPack(pack);
    const QImage* kept = GetIconBitmap("kept");
    ASSERT_NE(kept, nullptr);
    const size_t decodes = IconDecodeCount();
    DecodeIconsAhead({"red", "x#green", "red", "blue", "missing", "bad", "", "kept"});
    // red, green and blue, once each; the bad picture is left to GetIconBitmap.
    EXPECT_EQ(IconDecodeCount() - decodes, 3u);
    const struct {
        const char* ref;
        int width, height;
        QRgb colour;
    } cases[] = {
        {"red", 6, 5, 0xFFFF0000}, {"green", 7, 3, 0xFF00FF00}, {"i#blue", 2, 9, 0xFF0000FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        const QImage* image = GetIconBitmap(c.ref);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), QSize(c.width, c.height));
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image->pixel(c.width - 1, c.height - 1), c.colour);
    }
    EXPECT_EQ(GetIconBitmap("kept"), kept);
    EXPECT_EQ(IconDecodeCount() - decodes, 3u);
    EXPECT_EQ(GetIconBitmap("bad"), nullptr);
    EXPECT_EQ(GetIconBitmap("missing"), nullptr);
    EXPECT_EQ(IconDecodeCount() - decodes, 4u);

    // A new pack is read before anything is decoded ahead.
    PublishPack(MakePack({{"red", Png(8, 8, 0xFF0000FF)}, {"blue", Png(1, 1)}}));
    DecodeIconsAhead({"red", "blue"});
    ASSERT_NE(GetIconBitmap("red"), nullptr);
    EXPECT_EQ(GetIconBitmap("red")->size(), QSize(8, 8));
    EXPECT_EQ(IconDecodeCount() - decodes, 6u);

    // With a follow-up: once per reference that has a picture, with the picture the cache then
    // holds, the ones decoded before included; a single picture is decoded too.
    PublishPack(MakePack(
        {{"one", Png(4, 4, 0xFFFF0000)}, {"two", Png(5, 5, 0xFF00FF00)}, {"bad", "garbage"}}));
    const QImage* two = GetIconBitmap("two");
    const std::vector<std::string> refs = {"one", "bad", "x#two", "one", "", "missing"};
    std::vector<const QImage*> seen(refs.size(), nullptr);
    std::vector<int> calls(refs.size(), 0);
    const size_t before = IconDecodeCount();
    DecodeIconsAhead(refs, [&](std::size_t i, const QImage& picture) {
        seen[i] = &picture;
        ++calls[i];
    });
    EXPECT_EQ(IconDecodeCount() - before, 1u);  // only "one"; "bad" is left to GetIconBitmap
    const std::vector<const QImage*> expected = {GetIconBitmap("one"), nullptr, two,
                                                 GetIconBitmap("one"), nullptr, nullptr};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(calls, (std::vector<int>{1, 0, 1, 1, 0, 0}));
    ClearIconBitmaps();
    int single = 0;
    DecodeIconsAhead({"two"},
                     [&](std::size_t, const QImage& picture) { single += picture.width(); });
    EXPECT_EQ(single, 5);
    EXPECT_NE(DecodedIconBitmap("two"), nullptr);
    EXPECT_EQ(DecodedIconBitmap("one"), nullptr);  // not decoded by asking
    EXPECT_EQ(IconDecodeCount() - before, 2u);
}

}  // namespace
}  // namespace lodestar
