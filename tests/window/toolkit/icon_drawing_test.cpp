/*
 * Draws icons onto small canvases and checks both the pixels and the counters of the caches behind
 * them. Pictures come from packs built in memory, which are published and pinned as content and
 * then found by name. Decoded pictures, scaled copies and finished renders are kept in shared
 * caches, so tests that count entries clear them first or measure a difference.
 */
#include "window/toolkit/icon_drawing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>

#include "tests/support/offscreen_gui.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/toolkit/render_cache.h"

namespace lodestar {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new twtest::OffscreenGui(
    "icon_drawing_test", [] { InstallContentToolkitHooks(); }, [] { ReleaseUiCaches(); }));

std::string Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Writes the low byte first: 0x0102 becomes 02 01 00 00.
void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Publishes and pins a pack of the given pictures.
void UsePack(const std::vector<std::pair<std::string, QImage>>& icons) {
    std::string table, data;
    size_t tableSize = 0;
    // An entry takes 2 bytes of name length, the name, and 4 bytes each for offset and size. The
    // total is needed before the first entry is written, because the offsets depend on it.
    for (const auto& [name, image] : icons) tableSize += 10 + name.size();
    for (const auto& [name, image] : icons) {
        const std::string bytes = Png(image);
        table.push_back(static_cast<char>(name.size()));
        // The high byte of the name length is fixed at zero, so names must stay under 256 bytes.
        table.push_back(0);
        table += name;
        // Offsets count from the start of the pack: 10 header bytes, the table, then the pictures
        // already added. A pack holding only "red" has a 13 byte table, so its picture starts at
        // 23.
        PutU32(table, static_cast<uint32_t>(10 + tableSize + data.size()));
        PutU32(table, static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    // The explicit length keeps the zero byte, which a plain string conversion would drop. With
    // the count after it, the header is 10 bytes.
    std::string pack("TWIP1\0", 6);
    PutU32(pack, static_cast<uint32_t>(icons.size()));
    auto c = std::make_shared<Content>();
    c->raw[static_cast<size_t>(ContentDoc::IconPack)] = pack + table + data;
    PublishContent(std::move(c));
    PinLatestContent();
}

QImage Canvas(int w, int h) {
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the tests rely on untouched pixels being 0.
    canvas.fill(Qt::transparent);
    return canvas;
}

TEST(IconDrawing, ScaledCopiesAreCachedUpTo24) {
    QImage source(64, 64, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    QImage canvas = Canvas(200, 200);
    QPainter p(&canvas);
    ClearScaledImages();
    DrawImageScaledCached(p, &source, QRectF(0, 0, 10, 10), 0, 0, 64, 64);
    DrawImageScaledCached(p, &source, QRectF(50, 50, 10, 10), 0, 0, 64, 64);  // same size: hit
    EXPECT_EQ(ScaledImageCount(), 1u);
    // Widths 102 to 124 add 23 copies to the one already kept, which fills the cache exactly.
    for (int i = 2; i <= 24; ++i)
        DrawImageScaledCached(p, &source, QRectF(0, 0, 100 + i, 10), 0, 0, 64, 64);
    EXPECT_EQ(ScaledImageCount(), 24u);
    DrawImageScaledCached(p, &source, QRectF(0, 0, 125, 10), 0, 0, 64, 64);
    // The 25th size empties the whole cache before it is added, so only the new copy remains.
    EXPECT_EQ(ScaledImageCount(), 1u);
    p.end();
    // Lies within the second draw, showing that a copy found in the cache is painted at its new
    // place.
    EXPECT_EQ(canvas.pixel(55, 55), 0xFFFF0000u);

    // The device size follows the painter's scale.
    QImage big = Canvas(400, 400);
    QPainter q(&big);
    // Units 10 to 20 cover device pixels 20 to 40, so 21 and 39 are painted and 41 is not.
    q.scale(2, 2);
    DrawImageScaledCached(q, &source, QRectF(10, 10, 10, 10), 0, 0, 64, 64);
    q.end();
    EXPECT_EQ(big.pixel(21, 21), 0xFFFF0000u);
    EXPECT_EQ(big.pixel(39, 39), 0xFFFF0000u);
    EXPECT_EQ(big.pixel(41, 41), 0u);
}

TEST(IconDrawing, CopiesMadeAheadAreTheOnesADrawFinds) {
    // Three pictures of their own colours.
    QImage red(64, 48, QImage::Format_ARGB32_Premultiplied), blue = red, green = red;
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    green.fill(Qt::green);
    UsePack({{"red", red}, {"blue", blue}, {"green", green}});
    const QRectF whole(0, 0, 64, 48);
    // The green picture is drawn from a part of its source, the other two from all of it.
    const auto drawAll = [&](QPainter& p) {
        DrawImageScaledCached(p, GetIconBitmap("red"), QRectF(0, 0, 30, 20), 0, 0, 64, 48);
        DrawImageScaledCached(p, GetIconBitmap("blue"), QRectF(40, 0, 33, 25), 0, 0, 64, 48);
        DrawImageScaledCached(p, GetIconBitmap("green"), QRectF(80, 0, 12, 9), 8, 8, 32, 24);
    };
    // Both caches go, so the second run has to decode and scale again instead of reusing the first
    // run's work.
    const auto emptyCaches = [] {
        ClearScaledImages();
        ClearIconBitmaps();
    };
    QImage direct = Canvas(200, 100), ahead = Canvas(200, 100);
    emptyCaches();
    {
        QPainter p(&direct);
        drawAll(p);
    }
    emptyCaches();
    {
        QPainter p(&ahead);
        // The decode counter keeps running, so only differences from here mean anything.
        const size_t decodes = IconDecodeCount();
        // red twice alike, blue once, a missing picture, and green asking for no copy.
        const std::vector<ScaledImageRequest> places = {{nullptr, QRectF(5, 5, 30, 20), whole},
                                                        {nullptr, QRectF(0, 0, 33, 25), whole},
                                                        {nullptr, QRectF(0, 0, 30, 20), whole},
                                                        {nullptr, QRectF(0, 0, 9, 9), whole},
                                                        {nullptr, QRectF(0, 0, 9, 9), whole}};
        // The index k follows the list of names, so green still arrives as 4 although "missing"
        // has no picture.
        PreparePicturesAhead(p, {"red", "blue", "red", "missing", "green"},
                             [&](const QImage& image, std::size_t k) {
                                 ScaledImageRequest r = places[k];
                                 // Leaving the bitmap null asks for decoding without a scaled
                                 // copy.
                                 if (k != 4) r.bitmap = &image;
                                 return r;
                             });
        EXPECT_EQ(IconDecodeCount() - decodes, 3u);
        // Both red requests are 30 x 20 and share one copy, since the position is not part of the
        // match; blue adds the second.
        EXPECT_EQ(ScaledImageCount(), 2u);
        drawAll(p);
        EXPECT_EQ(ScaledImageCount(), 3u);  // only the green one was made while drawing
        EXPECT_EQ(IconDecodeCount() - decodes, 3u);
    }
    // Preparing ahead may change when the work is done, but not a single pixel.
    EXPECT_EQ(ahead, direct);

    QImage canvas = Canvas(100, 100);
    QPainter p(&canvas);
    // Each index asks for its own width, 40, 41, 42 and so on, so equal names still need separate
    // copies.
    const auto wide = [&](const QImage& image, std::size_t k) {
        return ScaledImageRequest{&image, QRectF(0, 0, 40 + double(k), 20), whole};
    };
    // A single copy is made too; one already made is not made again, decoded or not.
    emptyCaches();
    PreparePicturesAhead(p, {"red"}, wide);
    EXPECT_EQ(ScaledImageCount(), 1u);
    ClearIconBitmaps();
    ClearScaledImages();
    PreparePicturesAhead(p, {"red"}, wide);
    // Red at width 40 is already there, so only blue at 41 and green at 42 are added.
    PreparePicturesAhead(p, {"red", "blue", "green"}, wide);
    EXPECT_EQ(ScaledImageCount(), 3u);

    // Room is made for a whole batch at once: none of it pushes out another.
    for (int i = 0; i < 19; ++i)
        DrawImageScaledCached(p, GetIconBitmap("green"), QRectF(0, 0, 10 + i, 10), 0, 0, 64, 48);
    // The 3 copies above plus 19 new widths.
    EXPECT_EQ(ScaledImageCount(), 22u);
    PreparePicturesAhead(p, {"red", "red", "red"}, [&](const QImage& image, std::size_t k) {
        return ScaledImageRequest{&image, QRectF(0, 0, 50 + double(k), 20), whole};
    });
    // 22 + 3 would exceed 24, so the cache is emptied once before the batch. Checking the room
    // copy by copy would reach 24, then empty it for the last one and leave just that.
    EXPECT_EQ(ScaledImageCount(), 3u);
    DrawImageScaledCached(p, GetIconBitmap("red"), QRectF(0, 0, 50, 20), 0, 0, 64, 48);
    DrawImageScaledCached(p, GetIconBitmap("red"), QRectF(0, 0, 52, 20), 0, 0, 64, 48);
    // Drawing the first and last of the batch adds nothing, so both survived.
    EXPECT_EQ(ScaledImageCount(), 3u);

    // More pictures than the cache keeps copies of are only decoded.
    emptyCaches();
    const size_t decodes = IconDecodeCount();
    // One name more than the limit. The two distinct pictures are decoded once each and no copy is
    // made.
    std::vector<std::string> many(kMaxScaledImages + 1, "blue");
    many[0] = "red";
    PreparePicturesAhead(p, many, wide);
    EXPECT_EQ(ScaledImageCount(), 0u);
    EXPECT_EQ(IconDecodeCount() - decodes, 2u);
}

TEST(IconDrawing, CoverRoundedAnchors) {
    QImage tall(10, 40, QImage::Format_ARGB32);
    // The tall picture is red in its upper half and blue below. The wide one is blue with a red
    // band over columns 15 to 24.
    tall.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) tall.setPixel(x, y, 0xFFFF0000);
    QImage wide(40, 10, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 10; ++y)
        for (int x = 15; x < 25; ++x) wide.setPixel(x, y, 0xFFFF0000);
    UsePack({{"tall", tall}, {"wide", wide}});

    struct {
        const char* ref;
        float anchor;
        QPoint probe;
        QRgb colour;
    } cases[] = {
        {"tall", 0.0f, {10, 18}, 0xFFFF0000},  // the top of a tall image
        {"tall", 1.0f, {10, 2}, 0xFF0000FF},   // its bottom
        {"tall", 0.5f, {10, 3}, 0xFFFF0000},   // its middle: red above, blue below
        {"tall", 0.5f, {10, 16}, 0xFF0000FF},
        {"wide", 0.0f, {1, 10}, 0xFFFF0000},  // cut evenly on both sides
        {"wide", 1.0f, {18, 10}, 0xFFFF0000},
    };
    // Covering 20 x 20 doubles both pictures, so 10 source rows or columns stay visible. For the
    // tall one, anchor 0 shows rows 0 to 9, 1 shows rows 30 to 39, and 0.5 shows 15 to 24, with
    // the colour changing at canvas row 10. The wide one shows columns 15 to 24 whatever the
    // anchor.
    for (const auto& c : cases) {
        QImage canvas = Canvas(20, 20);
        QPainter p(&canvas);
        EXPECT_TRUE(DrawImageCoverRounded(p, c.ref, QRectF(0, 0, 20, 20), 4, c.anchor));
        p.end();
        EXPECT_EQ(canvas.pixel(c.probe), c.colour) << c.ref << " " << c.anchor;
        EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0) << "corner outside the rounded clip";
    }
    QImage canvas = Canvas(20, 20);
    QPainter p(&canvas);
    // A missing picture is reported by the result and leaves the canvas untouched, so a caller can
    // draw something else.
    EXPECT_FALSE(DrawImageCoverRounded(p, "missing", QRectF(0, 0, 20, 20), 4, 0));
    p.end();
    EXPECT_EQ(canvas.pixel(10, 10), 0u);
}

TEST(IconDrawing, ArtKeyHoldsTheWholeFallbackText) {
    // The two texts share their first letter and length, yet the keys must differ. The next line
    // shows what the key ignores: the part up to the # and the fractions of the sizes.
    EXPECT_NE(ArtRenderKey("x#face", 8.9f, 40.2f, "Abc"), ArtRenderKey("face", 8, 40, "Axy"));
    EXPECT_EQ(ArtRenderKey("x#face", 8.9f, 40.2f, "Abc"), ArtRenderKey("face", 8, 40, "Abc"));
    // With an empty pack no picture is found, so the text is what gets drawn.
    UsePack({});
    ClearRenderCache();
    QImage canvas = Canvas(200, 200);
    QPainter p(&canvas);
    DrawArt(p, QRectF(0, 0, 80, 80), 8, "nobody", 40, "Abc");
    DrawArt(p, QRectF(0, 0, 80, 80), 8, "nobody", 40, "Axy");
    DrawArt(p, QRectF(0, 0, 80, 80), 8, "nobody", 40, "Abc");
    p.end();
    // Three draws with two different texts: the third reuses the first render.
    EXPECT_EQ(RenderCacheSize(), 2u);
    EXPECT_NE(qAlpha(canvas.pixel(40, 40)), 0);
}

TEST(IconDrawing, PackChangeDropsRenders) {
    QImage face(8, 8, QImage::Format_ARGB32);
    face.fill(Qt::green);
    UsePack({{"face", face}});
    QImage canvas = Canvas(100, 100);
    QPainter p(&canvas);
    DrawArt(p, QRectF(0, 0, 80, 80), 8, "face", 40, "F");
    EXPECT_GE(RenderCacheSize(), 1u);
    // The name stays the same while the picture changes, so a render kept under that name would
    // still show the green face.
    face.fill(Qt::red);
    UsePack({{"face", face}});
    EXPECT_NE(GetIconBitmap("face"), nullptr);  // the lookup notices the new pack
    // This check has to follow the lookup above, which is what drops the old renders.
    EXPECT_EQ(RenderCacheSize(), 0u);
    p.end();
}

TEST(IconDrawing, CalendarGlyph) {
    // Only the header band changes colour with the active flag; body, ring and the empty corner
    // must match in both passes.
    for (bool active : {true, false}) {
        QImage canvas = Canvas(80, 80);
        QPainter p(&canvas);
        DrawCalendarGlyph(p, 0, 0, 2, 18, active);
        p.end();
        EXPECT_EQ(canvas.pixel(40, 26), active ? 0xFFFFE53Bu : 0xFF3DE9FFu);  // header band
        EXPECT_EQ(canvas.pixel(14, 66), 0xFFEAF8FFu);                         // body
        EXPECT_EQ(canvas.pixel(26, 12), 0xFFFFE53Bu);                         // a ring
        EXPECT_EQ(qAlpha(canvas.pixel(2, 2)), 0);
    }
}

}  // namespace
}  // namespace lodestar
