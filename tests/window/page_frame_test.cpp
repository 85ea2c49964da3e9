// Page switching, wheel scrolling and the frame's paint: heights, clamping, anchors, overlays.
#include "window/page_frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>

#include "window/content/format_core.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/render_cache.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

// These tests need no window: they call the page functions directly and paint into an image, where
// one layout unit is one pixel.
class PageFrame : public ::testing::Test {
  protected:
    // The application object has to exist first, since Qt's fonts and text painting depend on it.
    void SetUp() override {
        twtest::EnsureApp();
        twtest::ResetWindowWorld();
    }
    // Paints one frame on a 1280 x 820 image; true when the frame asked for another pass.
    bool Paint() {
        // The image is declared before the painter so that the painter is destroyed first; a
        // QPainter must not outlive its device.
        QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
        QPainter g(&image);
        return PaintPage(g, LauncherViewState());
    }
};

// A notch is a delta of 120 and moves 90 units, so -240 takes 90 to 270. The steps build on each
// other's offset. At y 60 and 30 the pointer is over the top bar and nothing moves. The extreme
// deltas would move about 24576 units and are held at 1180, which is 2000 - 820, and at 0.
TEST_F(PageFrame, WheelScrollsNinetyUnitsPerNotchWithinTheContent) {
    PageContentHeight(PageId::Home) = 2000;  // max offset 1180
    struct Step {
        std::int16_t delta;
        float y;
        float expected;
        bool changed;
    } steps[] = {
        {-120, 400, 90, true},    {-240, 400, 270, true}, {120, 400, 180, true},
        {-120, 60, 180, false},   {-120, 30, 180, false}, {-32768, 400, 1180, true},
        {-120, 400, 1180, false}, {32767, 400, 0, true},  {120, 400, 0, false},
    };
    for (const Step& s : steps) {
        // The result says whether the offset really changed, so a notch against either end gives
        // false.
        EXPECT_EQ(ScrollByWheel(0, s.y, s.delta), s.changed) << s.delta << " at y " << s.y;
        EXPECT_FLOAT_EQ(PageScroll(PageId::Home), s.expected);
    }
}

TEST_F(PageFrame, WheelIsBlockedByOverlaysAndClosesADropdown) {
    // The page needs room to scroll, or the false results below would come from a lack of content
    // and not from the overlays.
    PageContentHeight(PageId::Home) = 2000;
    OpenDropdownKey = "slot";
    // The overlay is checked before the drop-down is touched. Each of the three overlays blocks
    // the wheel by itself, and the perk's does so even on the Home page.
    ItemOverlayId = "x";
    EXPECT_FALSE(ScrollByWheel(0, 400, -120));
    EXPECT_EQ(OpenDropdownKey, "slot") << "an overlay keeps even the drop-down";
    ItemOverlayId.clear();
    CheckoutStatus.open = true;
    EXPECT_FALSE(ScrollByWheel(0, 400, -120));
    CheckoutStatus.open = false;
    ZenithState.selectedPerkKey = "p";
    EXPECT_FALSE(ScrollByWheel(0, 400, -120));
    ZenithState.selectedPerkKey.clear();
    // The drop-down has survived three blocked turns and closes on the first one that gets
    // through. The result stays false because it reports scrolling alone.
    EXPECT_FALSE(ScrollByWheel(0, 400, 120)) << "at the top: no change ...";
    EXPECT_TRUE(OpenDropdownKey.empty()) << "... but the drop-down closes";
}

TEST_F(PageFrame, SetPageClearsTheOverlaysAndKeepsScrollOffsets) {
    // Everything a page switch might clear is set first, along with one scroll offset that has to
    // survive it.
    PageScroll(PageId::Economy) = 300;
    ItemOverlayId = "eco:sword";
    CheckoutStatus.open = true;
    CheckoutStatus.itemMode = true;
    ZenithState.selectedPerkKey = "perk";
    ZenithState.buyFocused = ZenithState.buyHovered = ZenithState.buyPressed = true;
    OpenDropdownKey = "slot";
    ModStoreViewState.selectedSourceId = "src";
    SelectedShowcaseId = "emberreach";

    EXPECT_EQ(SetPage(PageId::Dlc), Action::Repaint);
    EXPECT_EQ(CurrentPage(), PageId::Dlc);
    EXPECT_TRUE(ItemOverlayId.empty());
    EXPECT_FALSE(CheckoutStatus.open);
    EXPECT_FALSE(CheckoutStatus.itemMode);
    EXPECT_TRUE(ZenithState.selectedPerkKey.empty());
    EXPECT_FALSE(ZenithState.buyFocused || ZenithState.buyHovered || ZenithState.buyPressed);
    EXPECT_TRUE(OpenDropdownKey.empty());
    EXPECT_TRUE(ModStoreViewState.selectedSourceId.empty());
    EXPECT_EQ(SelectedShowcaseId, "emberreach") << "the DLC page keeps its showcase";

    // The showcase selection lives as long as the DLC page is the target; going to another page
    // drops it, while the Economy offset of 300 is still there on return.
    SetPage(PageId::Economy);
    EXPECT_TRUE(SelectedShowcaseId.empty());
    EXPECT_FLOAT_EQ(PageScroll(PageId::Economy), 300);

    // Entering the Zenith page starts its video again from the first one with no transition
    // running, and stamps the time of the last change with the current clock.
    ZenithState.videoIndex = 2;
    ZenithState.transitionStartMs = 5;
    SetPage(PageId::Zenith);
    EXPECT_EQ(ZenithState.videoIndex, 0u);
    EXPECT_EQ(ZenithState.transitionStartMs, 0u);
    EXPECT_GT(ZenithState.lastChangeMs, 0u);
}

TEST_F(PageFrame, SwitchingToHomeRestartsTheBannerOnlyFromAnotherPage) {
    // The restart copies AnimationTime into the switch time, so the first banner gets its full
    // turn from now on. Choosing Home while already there must leave the carousel where it is.
    AnimationTime = 7.5f;
    HomeCarousel.bannerIndex = 2;
    HomeCarousel.previousBannerIndex = 1;
    SetPage(PageId::Home);  // Home to Home
    EXPECT_EQ(HomeCarousel.bannerIndex, 2u);
    SetPage(PageId::Zenith);
    SetPage(PageId::Home);
    EXPECT_EQ(HomeCarousel.bannerIndex, 0u);
    EXPECT_EQ(HomeCarousel.previousBannerIndex, 0u);
    EXPECT_FLOAT_EQ(HomeCarousel.bannerSwitchTime, 7.5f);
}

TEST_F(PageFrame, GoToCalendarShowsThisMonth) {
    // A selected day of -1 means none, and an offset of 0 is the current month.
    CalendarViewState.selectedDay = 12;
    CalendarViewState.monthOffset = -3;
    ItemOverlayId = "x";
    EXPECT_EQ(GoToCalendar(), Action::Repaint);
    EXPECT_EQ(CurrentPage(), PageId::Calendar);
    EXPECT_EQ(CalendarViewState.selectedDay, -1);
    EXPECT_EQ(CalendarViewState.monthOffset, 0);
    EXPECT_TRUE(ItemOverlayId.empty());
}

TEST_F(PageFrame, PaintRecordsHeightClampsTheOffsetAndAsksForAnotherPass) {
    float height = 2000;
    PageBand seen;
    // The painter works in page coordinates and reads height by reference, so changing the local
    // below changes the height the next paint reports.
    PagePainters().home = [&](QPainter&, const LauncherViewState&) {
        seen = VisiblePageBand;
        PlayPanelRect = QRectF(100, 500, 200, 100);
        return height;
    };
    PageScroll(PageId::Home) = 300;
    EXPECT_FALSE(Paint());
    EXPECT_FLOAT_EQ(PageContentHeight(PageId::Home), 2000);
    // The band is the part of the page not covered by the top bar: 300 + 60 = 360 down to 300 +
    // 820 = 1120.
    EXPECT_FLOAT_EQ(seen.top, 360);
    EXPECT_FLOAT_EQ(seen.bottom, 1120);
    // The panel was recorded at page y 500; taking off the offset of 300 puts it at 200.
    EXPECT_EQ(GetPlayPanelRect(), QRectF(100, 200, 200, 100)) << "screen coordinates after";
    EXPECT_FALSE(HitLayerOf(Layer::TopBar).empty()) << "the top bar was painted";

    height = 500;  // a search shortened the page
    // A page of 500 fits into 820, so the largest offset is 0 and the old 300 is clamped. The page
    // was already painted at 300 by then, so this pass is given up before the top bar and the
    // caller has to paint again.
    EXPECT_TRUE(Paint());
    EXPECT_FLOAT_EQ(PageScroll(PageId::Home), 0);
    EXPECT_TRUE(HitLayerOf(Layer::TopBar).empty()) << "no top bar in the clamping pass";
    EXPECT_FALSE(Paint());
}

TEST_F(PageFrame, ScrollbarThumbFollowsTheOffset) {
    PagePainters().economy = [](QPainter&) { return 2000.0f; };
    SetPage(PageId::Economy);
    // Half of the largest offset, 2000 - 820 = 1180. The thumb's length is the 748 unit track
    // times the visible share below the top bar, (820 - 60) / (2000 - 60), or about 293, which
    // puts its top at about 293.5.
    PageScroll(PageId::Economy) = 590;
    // The recording has to be in place before Paint() to catch the fills; the thumb is then picked
    // out by its colour.
    ScopedPaintRecording rec;
    Paint();
    // Thumb 568480 / 1940 long, its top at 66 + (748 - t) x 0.5.
    const float t = 568480.0f / 1940.0f;
    bool found = false;
    for (const PaintRecord& r : rec.recording().records()) {
        if (r.op == PaintOp::Fill && r.color == 0x8C3DE9FFu) {
            EXPECT_NEAR(r.rect.x(), 1271, 0.01);
            EXPECT_NEAR(r.rect.height(), t, 0.01);
            EXPECT_NEAR(r.rect.y(), 66 + (748 - t) * 0.5, 0.01);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(PageFrame, PendingAnchorScrollsTheZenithPageToTheShop) {
    PagePainters().zenith = [](QPainter&) {
        // The page sets its anchor positions while it paints, so an anchor can be resolved no
        // earlier than after a Zenith paint. That paint used the old offset, hence the request for
        // another pass.
        ZenithLayout.shopTop = 900;
        ZenithLayout.perksTop = 5000;
        return 3000.0f;
    };
    PendingScrollAnchor = "shop";
    EXPECT_FALSE(Paint()) << "the anchor waits for a Zenith paint";
    EXPECT_EQ(PendingScrollAnchor, "shop");
    SetPage(PageId::Zenith);
    EXPECT_TRUE(Paint());
    EXPECT_FLOAT_EQ(PageScroll(PageId::Zenith), 900 - 72);
    EXPECT_TRUE(PendingScrollAnchor.empty());
    PendingScrollAnchor = "perks";
    EXPECT_TRUE(Paint());
    // The perks anchor would ask for 5000 - 72 = 4928, beyond the last offset of 2180.
    EXPECT_FLOAT_EQ(PageScroll(PageId::Zenith), 3000 - 820) << "stops at the last offset";
}

TEST_F(PageFrame, OverlaysPaintAfterTheTopBar) {
    std::vector<std::string> order;
    OverlayPainters().itemDetail = [&](QPainter&) {
        // The number of top bar regions at this moment shows the order: it is above zero if the
        // bar was painted before the overlay.
        order.push_back("item:" + std::to_string(HitLayerOf(Layer::TopBar).size()));
    };
    OverlayPainters().perkDetail = [&](QPainter&) { order.push_back("perk"); };
    OverlayPainters().checkoutStatus = [&](QPainter&) { order.push_back("checkout"); };
    ItemOverlayId = "x";
    ZenithState.selectedPerkKey = "p";  // only drawn on the Zenith page
    CheckoutStatus.open = true;
    Paint();
    // Two entries, because the test stays on the Home page and the perk overlay is left out there.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_NE(order[0], "item:0");
    EXPECT_EQ(order[1], "checkout");
}

TEST_F(PageFrame, TheTopBarIsRenderedAgainOnlyForAnotherPageAccountOrDay) {
    ClearRenderCache();
    std::int64_t now = 1'800'000'000;
    // The clock reads now by reference, so the test changes the day by changing now.
    // ResetFormatClock() at the end is needed because the lambda must not outlive that local.
    SetFormatClock({[&] { return now; }, [](std::int64_t) { return std::int64_t{0}; }});
    const auto bar = [](const QString& user) {
        QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; a fixed background makes two pictures of the bar
        // comparable.
        image.fill(Qt::black);
        QPainter g(&image);
        LauncherViewState view;
        view.userName = user;
        PaintPage(g, view);
        g.end();
        return image.copy(0, 0, 1280, 64);
    };
    const auto barRenders = [] {
        std::size_t n = 0;
        // rfind with position 0 matches at the start of the key alone, so this counts the keys
        // that begin with "top-bar|".
        for (const std::string& key : RenderCacheKeys()) n += key.rfind("top-bar|", 0) == 0;
        return n;
    };
    const QImage first = bar("");
    const std::size_t regions = HitLayerOf(Layer::TopBar).size();
    EXPECT_EQ(regions, 5u) << "three tabs, account, calendar";
    EXPECT_EQ(barRenders(), 1u);
    EXPECT_EQ(bar(""), first);
    EXPECT_EQ(barRenders(), 1u) << "found, not rendered again";
    EXPECT_EQ(HitLayerOf(Layer::TopBar).size(), regions) << "the regions come with every paint";

    const QImage signedIn = bar("Mira");
    EXPECT_NE(signedIn, first);
    EXPECT_EQ(barRenders(), 2u);
    SetPage(PageId::Economy);
    EXPECT_NE(bar("Mira"), signedIn) << "the current tab moved";
    EXPECT_EQ(barRenders(), 3u);
    // 86400 seconds are one day, with page and account unchanged.
    now += 86400;
    bar("Mira");
    EXPECT_EQ(barRenders(), 4u) << "a new day, a new calendar glyph";

    SetPage(PageId::Home);
    now -= 86400;
    // Page, account and day are those of the first paint again, so its entry is found in the cache
    // and the count stays at four.
    EXPECT_EQ(bar(""), first);
    EXPECT_EQ(barRenders(), 4u);
    ResetFormatClock();
}

}  // namespace
}  // namespace lodestar
