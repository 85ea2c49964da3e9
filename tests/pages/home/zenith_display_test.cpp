// The Zenith page in the real window: the built-in content on screen, clicks, a membership buy
// that reaches the browser while no web window exists, and an outcome shown by the panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell_open.h"
#include "tests/pages/page_test_support.h"
#include "window/action_dispatcher.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/web_host.h"

namespace lodestar {
namespace {

class ZenithDisplayTest : public twtest::PageDisplayTest {
  protected:
    void SetUp() override {
        PageDisplayTest::SetUp();
        if (IsSkipped()) return;
        twplatform::SetShellOpenHandler([this](const std::string& t) {
            opened.push_back(t);
            return true;
        });
    }
    void TearDown() override {
        twplatform::SetShellOpenHandler({});
        PageDisplayTest::TearDown();
    }
    // A click at window (x, y), dispatched as the window does.
    void Click(float x, float y) {
        HandleAction(HitTestClick(x, y));
        Settle();
    }
    std::vector<std::string> opened;
};

TEST_F(ZenithDisplayTest, BuiltInPageClicksAndCheckout) {
    ShowPage(PageId::Zenith);
    SaveScreenshot("zenith");
    EXPECT_TRUE(ZenithLayout.heroPainted);

    // The Lifetime card, then the buy button: no web window exists, so the browser opens the
    // Lifetime checkout of the built-in content.
    Click(430 + 20, 261 + 20);
    EXPECT_TRUE(ZenithState.lifetimeChosen);
    Click(44 + 200, 368 + 30);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://tamblewick.example/zenith/checkout/?plan=lifetime&launcher=1");

    // A perk card opens its detail; a click outside closes it.
    const float perksTop = ZenithLayout.perksTop;
    PageScroll(PageId::Zenith) = perksTop - 72;
    Settle();
    SaveScreenshot("zenith_perks");
    Click(60, 72 + 76 + 80);
    EXPECT_FALSE(ZenithState.selectedPerkKey.empty());
    Settle();
    SaveScreenshot("zenith_perk_detail");
    Click(100, 700);
    EXPECT_TRUE(ZenithState.selectedPerkKey.empty());

    // An item outcome: the panel over the shop, naming the item.
    CheckoutOutcomeToPage(checkout::Outcome::Confirmed, "ember-crown");
    Settle();
    twtest::ProcessEventsUntil([] { return PendingScrollAnchor.empty(); }, 3000);
    Settle();
    EXPECT_EQ(PendingScrollAnchor, "");
    EXPECT_TRUE(CheckoutStatus.open);
    EXPECT_NEAR(PageScroll(PageId::Zenith), ZenithLayout.shopTop - 72, 0.5);
    SaveScreenshot("zenith_checkout_panel");
    Click(640, 525);
    EXPECT_FALSE(CheckoutStatus.open);
    SaveScreenshot("zenith_shop");

    // A shop card opens the item detail.
    Click(34 + 100, 60 + 12 + 98 + 100);
    EXPECT_EQ(ItemOverlayId, "lantern-glider");
    SaveScreenshot("zenith_item_detail");
}

}  // namespace
}  // namespace lodestar
