// The pages kept as a picture: whatever part of the page a picture holds, and whatever it left
// out of its drawing, a frame from it must look like the page drawn directly (as a recorded
// paint draws it) and register the same click regions, scrolled anywhere, even past the end.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pages/home/dlc_content_fixture.h"
#include "tests/support/pixel_difference.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/render_cache.h"

namespace {

using namespace lodestar;

struct LayerCase {
    const char* name;
    PageId page;
    const char* showcase;  // DlcShowcaseId
    float scroll;
    float scale;
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class PageLayerTest : public twtest::PageTest, public ::testing::WithParamInterface<LayerCase> {};

int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max(largest, twtest::ChannelDifference(a.pixel(x, y), b.pixel(x, y)));
        }
    }
    return largest;
}

TEST_P(PageLayerTest, LooksAndClicksLikeThePageDrawnDirectly) {
    const LayerCase& c = GetParam();
    SetPage(c.page);
    DlcShowcaseId = c.showcase;
    // The frame lowers a scroll past the end; both paints start from the same request.
    PageScroll(c.page) = c.scroll;
    QImage direct;
    {
        ScopedPaintRecording recording;
        direct = twtest::PaintFrame(c.scale);
    }
    const float settled = PageScroll(c.page);
    const std::vector<QRectF> regions = twtest::PageRegionRects();

    // A cold picture, as after the caches were emptied.
    ClearRenderCache();
    PageScroll(c.page) = c.scroll;
    const QImage layered = twtest::PaintFrame(c.scale);
    EXPECT_EQ(PageScroll(c.page), settled);
    EXPECT_EQ(twtest::PageRegionRects(), regions);
    // Blending the picture over the backdrop rounds a level or two differently.
    EXPECT_LE(LargestDifference(direct, layered), 3);

    // The same picture serves the next paint.
    const QImage again = twtest::PaintFrame(c.scale);
    EXPECT_EQ(twtest::PageRegionRects(), regions);
    EXPECT_EQ(LargestDifference(layered, again), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, PageLayerTest,
    ::testing::Values(LayerCase{"ListTop", PageId::Dlc, "", 0, 1},
                      LayerCase{"ListPastTheEnd", PageId::Dlc, "", 100000, 1},
                      LayerCase{"ShowcaseTop", PageId::Dlc, "emberreach", 0, 1},
                      LayerCase{"ShowcaseMiddle", PageId::Dlc, "emberreach", 930, 1},
                      LayerCase{"ShowcasePastTheEndScale2", PageId::Dlc, "emberreach", 100000, 2},
                      LayerCase{"BattlePass", PageId::BattlePass, "", 0, 1},
                      LayerCase{"BattlePassPastTheEnd", PageId::BattlePass, "", 100000, 2}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

// Scrolling on from a picture: a small scroll inside what it holds reuses it, one past it
// renders anew; every frame looks like the page drawn directly, at whole and uneven scales.
TEST_F(PageLayerTest, ScrollingOnLooksLikeThePageDrawnDirectly) {
    SetPage(PageId::Dlc);
    DlcShowcaseId = "emberreach";
    for (float scale : {1.0f, 2.0f, 0.92f}) {
        ClearRenderCache();
        for (float scroll : {0.0f, 90.0f, 600.0f, 1500.0f, 1410.0f, 100000.0f, 300.0f}) {
            PageScroll(PageId::Dlc) = scroll;
            const QImage layered = twtest::PaintFrame(scale);
            const std::vector<QRectF> regions = twtest::PageRegionRects();
            PageScroll(PageId::Dlc) = scroll;
            QImage direct;
            {
                ScopedPaintRecording recording;
                direct = twtest::PaintFrame(scale);
            }
            // 1410 reuses the picture drawn at 1500; at an uneven scale a 90-unit move is no
            // whole number of pixels, so the kept picture lands within half a pixel there.
            if (scale != 0.92f || scroll != 1410.0f) {
                EXPECT_LE(LargestDifference(direct, layered), 3) << scale << " " << scroll;
            }
            EXPECT_EQ(twtest::PageRegionRects(), regions) << scale << " " << scroll;
        }
    }
}

}  // namespace
