// The DLC list and the Emberreach showcase in the real launcher window with the built-in
// content, reached through SetPage and the list's own button; leaves build/screenshots/dlc.png
// and showcase.png for people to look at.
#include "tests/pages/page_test_support.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

using namespace lodestar;

class DlcDisplayTest : public twtest::PageDisplayTest {};

TEST_F(DlcDisplayTest, ShowsThePacksAndTheShowcase) {
    ShowPage(PageId::Dlc);
    EXPECT_EQ(PageContentHeight(PageId::Dlc), 400 + 321.25f * 3);
    SaveScreenshot("dlc");
    PageScroll(PageId::Dlc) = PageContentHeight(PageId::Dlc) - 820;
    InvalidateWindow();
    Settle();
    SaveScreenshot("dlc-end");
    PageScroll(PageId::Dlc) = 0;
    InvalidateWindow();
    Settle();

    // The Emberreach card's "See the showcase" button.
    HitRegion* open = nullptr;
    for (HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.x() == 560 && r.rect.y() < 820 && !open) open = &r;
    }
    ASSERT_NE(open, nullptr);
    open->onClick();
    EXPECT_EQ(SelectedShowcaseId, "emberreach");
    // What the dispatcher does with the handler's Repaint.
    InvalidateWindow();
    EXPECT_TRUE(twtest::ProcessEventsUntil([] { return PageContentHeight(PageId::Dlc) > 1400; }));
    Settle();
    SaveScreenshot("showcase");

    // The last tab: the page goes as far down as it can, to the last place and the loot.
    HitRegion* lastTab = nullptr;
    for (HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.y() == 414) lastTab = &r;
    }
    ASSERT_NE(lastTab, nullptr);
    lastTab->onClick();
    InvalidateWindow();
    const float end = PageContentHeight(PageId::Dlc) - 820;
    EXPECT_TRUE(twtest::ProcessEventsUntil([end] { return PageScroll(PageId::Dlc) == end; }));
    Settle();
    SaveScreenshot("showcase-end");
}

}  // namespace
