// Blocks of the data pages drawn in parts: tiles of a tall block that meet the view, and the page
// around an opaque card. The parts must give the pixels of the block drawn whole, and register the
// block's regions once.
#include "pages/data/data_drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <string>
#include <vector>

#include "pages/data/item_window.h"
#include "tests/pages/data/data_test_support.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace {

using namespace lodestar;

// A block 1000 units tall: striped cards with texts and dots, and one click region per card.
void DrawStripes(QPainter& p) {
    for (int i = 0; i < 25; ++i) {
        const float y = 40 * float(i) + 3.5f;
        if (!Shows(p, QRectF(20, y, 600, 36))) {
            AddHitRegion(QRectF(20, y, 600, 36), [] { return Action::Repaint; });
            continue;
        }
        FillRoundRectBordered(p, QRectF(20, y, 600, 36), 8, 0xA5061E3E, 0xB2FFD65C, 1);
        FillEllipse(p, QRectF(28, y + 6, 24, 24), 0xFFFFD65C);
        DrawTextInRect(p, QStringLiteral("Row ") + QString::number(i) + QStringLiteral(" gold"),
                       *TrebuchetFont(13.5f, true), QRectF(60, y + 9, 500, 18), Palette.Text,
                       AlignNear, AlignNear, false);
        AddHitRegion(QRectF(20, y, 600, 36), [] { return Action::Repaint; });
    }
}

struct Drawn {
    QImage image;
    std::size_t regions = 0;
};

// One paint of the block at scale, the page moved up by scroll and clipped to its view.
Drawn Paint(float scale, float scroll, const std::vector<QRectF>& hidden) {
    ClearRenderCache();
    ClearHitLayers();
    Drawn d;
    d.image = QImage(int(640 * scale), int(820 * scale), QImage::Format_ARGB32_Premultiplied);
    d.image.fill(Qt::black);
    QPainter g(&d.image);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(scale, scale);
    g.setClipRect(QRectF(0, 60, 640, 760));
    g.translate(0, -scroll);
    const PageCoverScope cover(hidden);
    DrawCachedBlock(g, "stripes", QRectF(10, 0, 620, 1000), DrawStripes);
    d.regions = HitLayerOf(Layer::Page).size();
    return d;
}

// The pixels of two pictures inside rect (device pixels) that differ.
int Differences(const QImage& a, const QImage& b, const QRect& rect) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class DataDrawingTest : public twtest::PageTest {};

TEST_F(DataDrawingTest, PartsOfABlockGiveThePixelsOfTheWholeBlock) {
    const struct {
        float scale;
        float scroll;   // tiles where threads render side by side; from 400 (less than 60 % shows)
                        // always
        QRectF hidden;  // in page coordinates, empty for none
    } cases[] = {
        {1, 0, {}},
        {1, 400, {}},
        {2, 430, {}},
        {1, 0, QRectF(82, 174, 400, 300)},
        {2, 0, QRectF(82, 174, 400, 300)},
        {1, 450, QRectF(60, 500, 700, 120)},
        {0.9195f, 480, {}},
        {0.9195f, 0, QRectF(82, 174, 400, 300)},
    };
    for (const auto& c : cases) {
        // The reference: the whole block rendered in one piece, as a block that is not cut in
        // parts is, and drawn at its place.
        const Drawn whole = [&] {
            ClearHitLayers();
            Drawn d;
            d.image =
                QImage(int(640 * c.scale), int(820 * c.scale), QImage::Format_ARGB32_Premultiplied);
            d.image.fill(Qt::black);
            QPainter g(&d.image);
            g.setRenderHint(QPainter::Antialiasing);
            g.scale(c.scale, c.scale);
            g.translate(0, -c.scroll);
            const QRectF rect = SnapToDevicePixels(g, QRectF(10, 0, 620, 1000));
            const auto picture =
                RenderForCache(g.worldTransform(), rect, [&](QPainter& p, const QRectF&) {
                    p.translate(-rect.x(), -rect.y());
                    DrawStripes(p);
                });
            DrawImagePixelAligned(g, picture.get(), rect.topLeft());
            d.regions = HitLayerOf(Layer::Page).size();
            return d;
        }();
        std::vector<QRectF> hidden;
        if (!c.hidden.isEmpty()) hidden.push_back(c.hidden);
        const Drawn parts = Paint(c.scale, c.scroll, hidden);
        const std::string what = "scale " + std::to_string(c.scale) + ", scroll " +
                                 std::to_string(c.scroll) + (hidden.empty() ? "" : ", covered");
        EXPECT_EQ(parts.regions, 25u) << what;  // each card's region once, whatever was drawn
        EXPECT_EQ(whole.regions, 25u) << what;
        // Outside the hidden rectangle, within the view, the pixels are the whole block's.
        const QRect view(0, int(60 * c.scale), int(640 * c.scale), int(760 * c.scale));
        QImage masked = whole.image.copy();
        if (!c.hidden.isEmpty()) {
            QPainter m(&masked);
            m.setCompositionMode(QPainter::CompositionMode_Source);
            m.scale(c.scale, c.scale);
            m.translate(0, -c.scroll);
            m.fillRect(c.hidden, Qt::black);
        }
        EXPECT_EQ(Differences(masked, parts.image, view), 0) << what;
        // Under the hidden rectangle nothing is drawn.
        if (!c.hidden.isEmpty()) {
            const QRectF device(
                (c.hidden.x() + 1) * c.scale, (c.hidden.y() - c.scroll + 1) * c.scale,
                (c.hidden.width() - 2) * c.scale, (c.hidden.height() - 2) * c.scale);
            const QRect inside = device.toAlignedRect().intersected(view);
            int drawn = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    drawn += parts.image.pixel(x, y) != qRgb(0, 0, 0);
            EXPECT_EQ(drawn, 0) << what;
        }
    }
}

TEST_F(DataDrawingTest, BlocksRenderedSideBySideAreDrawnInOrderWithTheirRegions) {
    // Overlapping blocks: each later one covers part of the one before, so the order of drawing
    // shows in the pixels. Each registers one region per card and counts its renders.
    std::atomic<int> renders{0};
    auto block = [&](const std::string& key, float y, float height, Argb fill) {
        return CachedBlock{
            key, QRectF(10, y, 620, height), [&renders, y, height, fill](QPainter& p) {
                ++renders;
                for (float top = y; top + 36 <= y + height; top += 40) {
                    if (Shows(p, QRectF(20, top, 600, 36))) {
                        FillRoundRectBordered(p, QRectF(20, top, 600, 36), 8, fill, 0xB2FFD65C, 1);
                        DrawTextInRect(p, QString::number(top), *TrebuchetFont(13.5f, true),
                                       QRectF(60, top + 9, 500, 18), Palette.Text, AlignNear,
                                       AlignNear, false);
                    }
                    AddHitRegion(QRectF(20, top, 600, 36), [] { return Action::Repaint; });
                }
            }};
    };
    const std::vector<CachedBlock> blocks = {block("a", 60, 700, 0xFF103050),
                                             block("b", 300, 120, 0xFF503010),
                                             block("c", 380, 600, 0xFF105030)};
    auto paint = [&](bool together) {
        ClearHitLayers();
        Drawn d;
        d.image = QImage(640, 820, QImage::Format_ARGB32_Premultiplied);
        d.image.fill(Qt::black);
        QPainter g(&d.image);
        g.setRenderHint(QPainter::Antialiasing);
        g.setClipRect(QRectF(0, 60, 640, 760));
        if (together) {
            DrawCachedBlocks(g, blocks);
        } else {
            for (const CachedBlock& b : blocks) DrawCachedBlock(g, b.key, b.rect, b.draw);
        }
        d.regions = HitLayerOf(Layer::Page).size();
        return d;
    };
    ClearRenderCache();
    const Drawn alone = paint(false);
    const std::vector<HitRegion> aloneRegions = HitLayerOf(Layer::Page);
    ClearRenderCache();
    renders = 0;
    const Drawn together = paint(true);
    EXPECT_GT(renders.load(), 3);  // the tall blocks in tiles
    EXPECT_EQ(Differences(alone.image, together.image, QRect(0, 60, 640, 760)), 0);
    // Every card's region once, block after block, as the blocks drawn one by one register them.
    ASSERT_EQ(together.regions, aloneRegions.size());
    EXPECT_EQ(together.regions, 17u + 3u + 15u);
    for (std::size_t i = 0; i < aloneRegions.size(); ++i)
        EXPECT_EQ(HitLayerOf(Layer::Page)[i].rect, aloneRegions[i].rect) << i;
    // The next paint draws the kept pictures, with the same regions.
    renders = 0;
    const Drawn again = paint(true);
    EXPECT_EQ(renders.load(), 0);
    EXPECT_EQ(again.regions, together.regions);
    EXPECT_EQ(Differences(again.image, together.image, QRect(0, 60, 640, 760)), 0);
}

TEST_F(DataDrawingTest, ABlockRenderedAheadIsKeptForTheLaterPaintThatDrawsIt) {
    // The page (scrolled by 300) renders the block of a card drawn later in screen coordinates.
    ClearRenderCache();
    ClearHitLayers();
    std::atomic<int> renders{0};
    CachedBlock card{"card", QRectF(80, 100, 600, 560),
                     [&renders](QPainter& p) {
                         ++renders;
                         DrawStripes(p);
                         AddLayerRegion(Layer::Modal, QRectF(600, 110, 30, 30),
                                        [] { return Action::Repaint; });
                     },
                     nullptr, true};
    QImage page(640, 820, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::black);
    QPainter g(&page);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(1.5, 1.5);
    const QTransform screen = g.worldTransform();
    g.setClipRect(QRectF(0, 60, 640, 760));
    g.translate(0, -300);
    CachedBlock ahead = card;
    ahead.ahead = QTransform::fromTranslate(0, 300) * g.worldTransform();
    DrawCachedBlocks(g, {ahead});
    g.end();
    EXPECT_EQ(renders.load(), 1);                   // one picture: never in tiles
    EXPECT_TRUE(HitLayerOf(Layer::Modal).empty());  // nothing drawn or registered yet
    int drawn = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) drawn += page.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_EQ(drawn, 0);

    // The later paint draws it from the cache, with its regions, as one rendering it then would.
    auto later = [&] {
        ClearHitLayers();
        QImage screenImage(960, 1230, QImage::Format_ARGB32_Premultiplied);
        screenImage.fill(Qt::black);
        QPainter s(&screenImage);
        s.setRenderHint(QPainter::Antialiasing);
        s.setWorldTransform(screen);
        DrawCachedBlocks(s, {card});
        return screenImage;
    };
    const QImage fromAhead = later();
    EXPECT_EQ(renders.load(), 1);
    EXPECT_EQ(HitLayerOf(Layer::Modal).size(), 1u);
    EXPECT_EQ(HitLayerOf(Layer::Page).size(), 25u);
    ClearRenderCache();
    const QImage drawnThen = later();
    EXPECT_EQ(renders.load(), 2);
    EXPECT_EQ(fromAhead, drawnThen);
}

TEST_F(DataDrawingTest, TheItemWindowHidesItsCardOnlyWhileOpen) {
    EXPECT_TRUE(ItemWindowOpaqueParts().empty());
    ItemOverlayId = "eco:weapon/81";
    const std::vector<QRectF> parts = ItemWindowOpaqueParts();
    ASSERT_EQ(parts.size(), 2u);
    for (const QRectF& r : parts) {
        EXPECT_GE(r.left(), 82);  // inside the card's edge and corners (80, T, 1120, H)
        EXPECT_LE(r.right(), 1198);
        EXPECT_EQ(r.left(), std::floor(r.left()));
        EXPECT_EQ(r.top(), std::floor(r.top()));
    }
    ItemOverlayId = "eco:no/such-item";
    EXPECT_TRUE(ItemWindowOpaqueParts().empty());
    ItemOverlayId.clear();
}

TEST_F(DataDrawingTest, OwnershipNoteKeepsClearOfItsBox) {
    SetPage(PageId::Economy);
    ItemOverlayId = "eco:weapon/81";
    const PaintRecording rec = twtest::RecordFrame();
    PaintRecord note, box, figure, line;
    for (const PaintRecord& r : rec.records()) {
        if (r.name == QStringLiteral("Figure")) figure = r;
        if (r.text.startsWith(QStringLiteral("held by "))) line = r;
        if (r.op == PaintOp::Text && r.text.startsWith(QStringLiteral("Worn, carried, banked")))
            note = r;
        if (r.rect.x() == 98 && r.rect.width() == 300 && r.rect.height() == 150) box = r;
    }
    ASSERT_FALSE(note.text.isEmpty());
    ASSERT_FALSE(box.rect.isEmpty());
    // The note (three lines at most) ends at least 5 units above the box's bottom edge, and so
    // would three full lines (its box is 2 units taller than its lines, plus 1).
    EXPECT_LE(note.shown.count(u'\n'), 2) << note.shown.toStdString();
    EXPECT_LE(note.rect.top() + 3 * FontLineHeight(*TrebuchetFont(11.5f, false)) + 3,
              box.rect.bottom() - 5);
    EXPECT_LE(note.rect.bottom(), box.rect.bottom() - 5);
    // Figure, line and note follow each other without touching.
    EXPECT_LT(figure.rect.bottom() + 8, line.rect.top());
    EXPECT_LE(line.rect.bottom(), note.rect.top());
    ItemOverlayId.clear();
}

}  // namespace
