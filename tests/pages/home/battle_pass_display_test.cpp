// The battle pass page in the real launcher window with the built-in content, reached through
// SetPage; leaves build/screenshots/battle-pass.png for people to look at.
#include "tests/pages/page_test_support.h"
#include "window/main_window.h"
#include "window/page_frame.h"

namespace {

class BattlePassDisplayTest : public twtest::PageDisplayTest {};

TEST_F(BattlePassDisplayTest, ShowsTheSeasonInTheWindow) {
    ShowPage(lodestar::PageId::BattlePass);
    EXPECT_EQ(lodestar::PageContentHeight(lodestar::PageId::BattlePass), 882.0f);
    SaveScreenshot("battle-pass");

    // Scrolled to its end: the zone row.
    lodestar::PageScroll(lodestar::PageId::BattlePass) = 62;
    lodestar::InvalidateWindow();
    Settle();
    SaveScreenshot("battle-pass-end");
}

}  // namespace
