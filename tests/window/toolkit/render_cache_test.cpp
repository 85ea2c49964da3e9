/*
 * Tests that pictures are drawn once and then reused, by counting painter calls and comparing
 * stored keys, cache sizes and pixels. Where a Canvas is used, its scale decides the device size
 * that goes into a key. The fixture empties the render and row caches and points the content key
 * hook at a member, so a test changes the content by assigning that member. Drawing in bands or
 * side by side is held to the same pixels as drawing at once or one after another.
 */
#include "window/toolkit/render_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/window/toolkit/gui_environment.h"
#include "window/content/worker_jobs.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace {

using namespace lodestar;
using twtest::Canvas;

class RenderCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearRenderCache();
        ClearRowCache();
        // The hook captures the fixture, which gtest destroys after its test. TearDown must unset
        // it, or a later lookup would read a destroyed string.
        Hooks().contentCacheKey = [this] { return contentKey; };
    }
    void TearDown() override { Hooks().contentCacheKey = nullptr; }
    std::string contentKey = "111";
};

// A large picture with what the pages draw: gradients and glows across the band edges, rounded
// and slanted shapes, text in two faces, display lettering and a scaled picture.
void DrawBusyPicture(QPainter& p, const QRectF& rect) {
    FillRoundRectRadialGlow(p, rect, 14, float(rect.width()) * 0.7f, 120, 500, 300,
                            {{0, 0xFF1B5FA6}, {0.6f, 0xFF082852}, {1, 0xFF041834}});
    for (int i = 0; i < 9; ++i) {
        // The fractional step and height put card edges between device pixels. The last card
        // starts at x 580 and ends at 880, so it is also cut by the right edge of the 700-wide
        // picture.
        const QRectF card(20 + 70 * i, 30 + 47.3 * i, 300, 61.7);
        DrawGlow(p, card, 8, 0xFF3DE9FF, 9);
        FillRoundRectBordered(p, card, 8, 0xA5061E3E, 0xB2FFD65C, 1.5f);
        DrawTextInRect(p, QStringLiteral("Card %1 · zorins").arg(i), *TrebuchetFont(13.5f, true),
                       QRectF(card.x() + 12, card.y() + 9, 280, 18), 0xFFFFFFFF, AlignNear,
                       AlignNear, false);
    }
    DrawHeadline(p, QStringLiteral("Bands of one picture"), 30, 400, 90, 400, true);
    DrawWrappedText(p,
                    QStringLiteral("Every device pixel is sampled where the whole picture "
                                   "samples it, so the bands together are that picture."),
                    *TrebuchetFont(12, false), 400, 300, 250, 0xFFB0C4D8, 0);
    QImage picture(37, 29, QImage::Format_ARGB32_Premultiplied);
    // The steps keep each channel within a byte, 36 * 7 and 28 * 9 both being 252, so every pixel
    // has its own colour and a sample taken from the wrong place shows.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 7, y * 9, 90, 255));
    p.drawImage(QRectF(500, 380, 111.3, 87.1), picture);
}

TEST_F(RenderCacheTest, ALargePictureDrawnInBandsIsThePictureDrawnAtOnce) {
    const QRectF rect(0, 0, 700, 520);
    // At 0.9195 the 700 x 520 picture measures 643.65 x 478.14 device pixels, so fractional sizes
    // are compared as well as whole ones.
    for (const float scale : {1.0f, 0.9195f, 2.0f}) {
        SCOPED_TRACE(scale);
        const QTransform t = QTransform::fromScale(scale, scale);
        // Bands may be painted on several threads at once, so the count has to be atomic.
        std::atomic<int> draws{0};
        auto painter = [&](QPainter& p, const QRectF& r) {
            ++draws;
            DrawBusyPicture(p, r);
        };
        // Inside a draw job a picture is drawn at once: the reference.
        std::unique_ptr<QImage> once;
        RunDrawJobsSideBySide(1, [&](std::size_t) { once = RenderForCache(t, rect, painter); });
        ASSERT_EQ(draws.load(), 1);
        draws = 0;
        const std::unique_ptr<QImage> banded = RenderForCache(t, rect, painter);
        // More than one painter call shows that the picture really was split. With a single thread
        // there need be no split, so nothing is asked.
        if (SideBySideThreads() > 1) EXPECT_GT(draws.load(), 1);
        ASSERT_EQ(banded->size(), once->size());
        EXPECT_EQ(banded->dotsPerMeterX(), once->dotsPerMeterX());
        // Differences are counted and checked once, so a mismatch gives one failure instead of one
        // for each pixel.
        int differing = 0;
        for (int y = 0; y < once->height(); ++y)
            for (int x = 0; x < once->width(); ++x)
                differing += banded->pixel(x, y) != once->pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(RenderCacheTest, PicturesRenderedSideBySideAreDrawnInTurnAsEachAlone) {
    // Overlapping glows and plain pictures, one of them twice and one drawn away from its rect.
    std::atomic<int> draws{0};
    auto card = [&draws](Argb fill) {
        // The fill is captured by value because the parameter is gone once the painter is
        // returned. The counter outlives all the renders and is shared by reference.
        return [&draws, fill](QPainter& p, const QRectF& r) {
            ++draws;
            DrawGlow(p, r, 8, 0xFF3DE9FF, 6);
            FillRoundRectBordered(p, r, 8, fill, 0xB2FFD65C, 1.5f);
        };
    };
    // Order matters here: the second card covers part of the first, and the translucent last one
    // covers the bottom 30 units of the second. Drawn in another order, the blended pixels would
    // differ.
    const std::vector<CachedRender> renders = {
        {"a", QRectF(10, 10, 200, 120), card(0xFF103050), 8},
        {"b", QRectF(150, 60, 200, 120), card(0xFF503010), 8},
        {"c", QRectF(0, 0, 120, 40), card(0xFF105030), -1, QPointF(300.5, 20)},
        {"a", QRectF(10, 10, 200, 120), card(0xFF103050), 8},
        {"d", QRectF(60, 150, 300, 90), card(0xC0301050)},
    };
    auto paint = [&](bool together) {
        Canvas c(600, 390, 1.5);
        if (together) {
            DrawCachedRenders(c.painter, renders);
        } else {
            for (const CachedRender& r : renders) {
                if (r.glowMargin >= 0) {
                    DrawCachedGlow(c.painter, r.key, r.rect, r.painter, r.glowMargin);
                } else {
                    DrawImagePixelAligned(c.painter,
                                          GetCachedRender(c.painter, r.key, r.rect, r.painter),
                                          r.at.value_or(r.rect.topLeft()));
                }
            }
        }
        c.painter.end();
        return c.image;
    };
    const QImage alone = paint(false);
    EXPECT_EQ(draws.load(), 4);
    // Without this the second run would find every picture stored, and rendering them together
    // would not be tested at all.
    ClearRenderCache();
    draws = 0;
    const QImage together = paint(true);
    EXPECT_EQ(draws.load(), 4);  // the twice-drawn picture rendered once
    EXPECT_EQ(together, alone);
    draws = 0;
    EXPECT_EQ(paint(true), alone);  // from the cache
    EXPECT_EQ(draws.load(), 0);
}

// A key ends in the picture's size in device pixels, so 60 x 20 at scale 1.5 is stored as 90x30.
// The place of the rect is not part of it. Sides are rounded, and one that would round to zero
// becomes 1, as 0.3 x 0.2 does.
TEST_F(RenderCacheTest, KeysCarryTheDeviceSizeAtEveryScale) {
    struct Case {
        double scale;
        QRectF rect;
        std::string stored;
    } cases[] = {
        {1.0, QRectF(0, 0, 60, 20), "k|60x20"},
        {1.5, QRectF(0, 0, 60, 20), "k|90x30"},
        {2.0, QRectF(5, 5, 60, 20), "k|120x40"},
        {1.25, QRectF(0, 0, 10.2, 3), "k|13x4"},  // 12.75 -> 13, 3.75 -> 4
        {1.0, QRectF(0, 0, 0.3, 0.2), "k|1x1"},
    };
    for (const auto& c : cases) {
        Canvas canvas(200, 100, c.scale);
        int calls = 0;
        const QImage* image = GetCachedRender(canvas.painter, "k", c.rect,
                                              [&](QPainter&, const QRectF&) { ++calls; });
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(RenderCacheHas(c.stored)) << c.stored;
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image->devicePixelRatio(), 1.0);
        // A hit must return the same image object, not an equal copy.
        EXPECT_EQ(GetCachedRender(canvas.painter, "k", c.rect,
                                  [&](QPainter&, const QRectF&) { ++calls; }),
                  image);
        EXPECT_EQ(calls, 1) << "a hit does not paint again";
    }
}

TEST_F(RenderCacheTest, PainterDrawsAtTheOriginInLogicalUnits) {
    Canvas canvas(100, 100, 2.0);
    QRectF given;
    const QImage* image = GetCachedRender(canvas.painter, "origin", QRectF(30, 40, 10, 5),
                                          [&](QPainter& g, const QRectF& r) {
                                              given = r;
                                              // Five logical units at scale 2 are device pixels 0
                                              // to 9, so (9, 9) is the last red pixel on the
                                              // diagonal and column 10 is clear.
                                              g.fillRect(QRectF(0, 0, 5, 5), Qt::red);
                                          });
    EXPECT_EQ(given, QRectF(0, 0, 10, 5));
    ASSERT_EQ(image->size(), QSize(20, 10));
    EXPECT_EQ(image->pixel(9, 9), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(image->pixel(10, 5)), 0);
    // The picture is already stored, so no painter is needed. Its corner lands at (30, 40) * 2,
    // which is device pixel (60, 80).
    DrawCachedRender(canvas.painter, "origin", QRectF(30, 40, 10, 5), nullptr);
    EXPECT_EQ(canvas.Pixel(60, 80), 0xFFFF0000u);
}

TEST_F(RenderCacheTest, ClearsEverythingOnTheMissAfterSixHundredAndOne) {
    Canvas canvas(10, 10);
    for (int i = 0; i < 601; ++i) {
        GetCachedRender(canvas.painter, "e" + std::to_string(i), QRectF(0, 0, 2, 2), nullptr);
    }
    EXPECT_EQ(RenderCacheSize(), 601u);
    GetCachedRender(canvas.painter, "e5", QRectF(0, 0, 2, 2), nullptr);
    EXPECT_EQ(RenderCacheSize(), 601u) << "a hit never clears";
    // This miss finds 601 entries, empties the cache and then stores its own picture, which leaves
    // one.
    GetCachedRender(canvas.painter, "new", QRectF(0, 0, 2, 2), nullptr);
    EXPECT_EQ(RenderCacheSize(), 1u);
    EXPECT_TRUE(RenderCacheHas("new|2x2"));
}

TEST_F(RenderCacheTest, ColorMatrixIsAppliedOnceToTheStoredRender) {
    Canvas canvas(10, 10);
    const QImage* image = GetCachedRender(
        canvas.painter, "grey", QRectF(0, 0, 2, 2),
        [](QPainter& g, const QRectF& r) { g.fillRect(r, QColor(255, 0, 0)); },
        ColorMatrix::Greyscale(0.5f));
    // Stored pixels are premultiplied, so the colour is recovered before its channels are
    // compared. Half opacity gives 127.5, rounded to 128.
    const QRgb px = qUnpremultiply(image->pixel(0, 0));
    EXPECT_EQ(qRed(px), qBlue(px));
    EXPECT_EQ(qAlpha(px), 128);
}

TEST_F(RenderCacheTest, GlowRenderHasMarginRoomAndTheContentKey) {
    Canvas canvas(400, 300);
    QRectF given;
    DrawCachedGlow(
        canvas.painter, "shop-card|7", QRectF(50, 60, 200, 100),
        [&](QPainter&, const QRectF& r) { given = r; }, 14);
    EXPECT_EQ(given, QRectF(14, 14, 200, 100));
    // The parts are the caller's key, the content key, the size of the rect and the device size
    // with the margin on both sides: 200 + 2 * 14 = 228.
    EXPECT_TRUE(RenderCacheHas("shop-card|7|111|200x100|228x128"));
    contentKey = "222";
    DrawCachedGlow(
        canvas.painter, "shop-card|7", QRectF(50, 60, 200.7, 100.2),
        [&](QPainter&, const QRectF&) {}, 14);
    // The rect's size is cut to whole units, 200.7 to 200, while the device size is rounded: 228.7
    // to 229 and 128.2 to 128.
    EXPECT_TRUE(RenderCacheHas("shop-card|7|222|200x100|229x128"));
    // HasCachedGlow answers for the same arguments, and only for them.
    EXPECT_TRUE(HasCachedGlow(canvas.painter, "shop-card|7", QRectF(0, 0, 200.7, 100.2), 14));
    EXPECT_FALSE(HasCachedGlow(canvas.painter, "shop-card|7", QRectF(0, 0, 200.7, 100.2), 15));
    EXPECT_FALSE(HasCachedGlow(canvas.painter, "shop-card|8", QRectF(0, 0, 200.7, 100.2), 14));
    contentKey = "111";
    // A changed content key does not drop older glows: the first one is found again once its key
    // returns.
    EXPECT_TRUE(HasCachedGlow(canvas.painter, "shop-card|7", QRectF(0, 0, 200, 100), 14));
    EXPECT_FALSE(HasCachedGlow(canvas.painter, "shop-card|7", QRectF(0, 0, 201, 100), 14));
}

TEST_F(RenderCacheTest, MemoEmptiesWhenTheContentKeyChanges) {
    int calls = 0;
    // The value is the number of the call that computed it, so a repeated value proves a memo hit
    // and 3 proves that the entry was computed anew.
    auto compute = [&] { return float(++calls); };
    EXPECT_EQ(MemoFloatByKey("perk|a", compute), 1);
    EXPECT_EQ(MemoFloatByKey("perk|a", compute), 1);
    EXPECT_EQ(MemoFloatByKey("perk|b", compute), 2);
    EXPECT_EQ(FloatMemoSize(), 2u);
    contentKey = "999";
    EXPECT_EQ(MemoFloatByKey("perk|a", compute), 3);
    EXPECT_EQ(FloatMemoSize(), 1u);
}

TEST_F(RenderCacheTest, RowsAreReusedAndEvictedAfterTwoPaintsOutOfView) {
    Canvas canvas(300, 300);
    int renders = 0;
    auto row = [&](QPainter& g) {
        ++renders;
        // A row's painter draws at the row's place on the page, unlike the painter of
        // GetCachedRender, which draws at the origin.
        g.fillRect(QRectF(10, 20, 4, 4), Qt::green);  // page coordinates of the row
    };
    RowCachePaintNumber = 1;
    DrawCachedRow(canvas.painter, "item|odd", QRectF(10, 20, 100, 10), row);
    EXPECT_EQ(renders, 1);
    RowCachePaintNumber = 2;
    DrawCachedRow(canvas.painter, "item|odd", QRectF(10, 20, 100, 10), row);
    EXPECT_EQ(renders, 1) << "the next paint reuses the row";
    // The fillers are last drawn in paint 2, like the row above, so pruning in paint 4 has 71 old
    // rows to drop and one to keep.
    for (int i = 0; i < 70; ++i) {
        DrawCachedRow(canvas.painter, "fill" + std::to_string(i), QRectF(0, 0, 5, 5), nullptr);
    }
    RowCachePaintNumber = 4;
    DrawCachedRow(canvas.painter, "fresh", QRectF(0, 0, 5, 5), nullptr);
    PruneRowCache();
    EXPECT_EQ(RowCacheSize(), 1u);
    EXPECT_TRUE(RowCacheHas("fresh|5x5"));
    EXPECT_EQ(canvas.Pixel(11, 21), qPremultiply(QColor(Qt::green).rgba()));
}

TEST_F(RenderCacheTest, ReleaseRunsEveryStageInOrderAndEmptiesTheCaches) {
    Canvas canvas(50, 50);
    // One entry goes into each cache first, so that the zero counts after the release mean
    // something.
    GetCachedRender(canvas.painter, "x", QRectF(0, 0, 4, 4), nullptr);
    DrawCachedRow(canvas.painter, "r", QRectF(0, 0, 4, 4), nullptr);
    DrawScanlineFill(canvas.painter, QRectF(0, 0, 4, 4), 0, 0xFF123456);
    GetFont("Trebuchet MS", 9.25f, FontRegular);
    auto order = std::make_shared<std::vector<int>>();  // registrations outlive the test
    for (UiCacheStage stage :
         {UiCacheStage::PinnedContent, UiCacheStage::HotWidgets, UiCacheStage::IconBitmaps,
          UiCacheStage::HomeArt, UiCacheStage::Backdrop}) {
        RegisterUiCacheRelease(stage, [order, stage] { order->push_back(int(stage)); });
    }
    ReleaseUiCaches();
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 6, 9, 12}));
    EXPECT_EQ(RenderCacheSize(), 0u);
    EXPECT_EQ(RowCacheSize(), 0u);
    EXPECT_EQ(ScanlineTextureCount(), 0u);
    EXPECT_EQ(FontCacheSize(), 0u);
    EXPECT_EQ(DisplayFamily(), nullptr);
    // The release also drops the display family, and loading it again must work afterwards.
    LoadDisplayFontFromResources();
    ASSERT_NE(DisplayFamily(), nullptr);
}

}  // namespace
