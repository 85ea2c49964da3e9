// The caches are released before the application object goes away, even without an explicit
// ReleaseUiCaches (own program: it makes and destroys its own application).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "window/toolkit/fonts.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"

namespace {

using namespace lodestar;

TEST(CacheRelease, DestroyingTheApplicationEmptiesEveryCache) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "tw-cache-release-test";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    LoadDisplayFontFromResources();
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        GetCachedRender(p, "a", QRectF(0, 0, 5, 5), nullptr);
        DrawCachedRow(p, "r", QRectF(0, 0, 5, 5), nullptr);
        DrawScanlineFill(p, QRectF(0, 0, 5, 5), 0, 0xFF00FF00);
        TrebuchetFont(12, true);
    }
    ASSERT_EQ(RenderCacheSize(), 1u);
    ASSERT_NE(DisplayFamily(), nullptr);
    app.reset();
    EXPECT_EQ(RenderCacheSize(), 0u);
    EXPECT_EQ(RowCacheSize(), 0u);
    EXPECT_EQ(ScanlineTextureCount(), 0u);
    EXPECT_EQ(FontCacheSize(), 0u);
    EXPECT_EQ(DisplayFamily(), nullptr);
}

}  // namespace
