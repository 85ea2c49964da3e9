// The launcher window's own pages with the built-in content and the real web window against the
// local site: signing in from the top bar, the Zenith page's buy button opening the checkout,
// and the thanks page's confirmation shown by the checkout status panel.
#include <gtest/gtest.h>

#include <QWebEnginePage>

#include "core/app_state.h"
#include "tests/pages/page_test_support.h"
#include "web/web_module.h"
#include "web/web_page.h"
#include "web/web_window.h"
#include "web_site_fixture.h"
#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace lodestar {
namespace {

using twtest::PumpUntil;
using twtest::SiteUrl;

::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new twtest::WebSiteWorld);

class LauncherCheckoutTest : public twtest::PageDisplayTest {
  protected:
    void SetUp() override {
        PageDisplayTest::SetUp();
        // The window world starts without a web host; the launcher installs the real one.
        checkout::InstallWebHost(checkout::WebHost(), &AnimationsEnabled);
    }
    void TearDown() override {
        checkout::CloseAllWebWindows();
        twtest::Pump(100);
        PageDisplayTest::TearDown();
    }
    // A click at window (x, y), dispatched as the window does.
    void Click(float x, float y) {
        HandleAction(HitTestClick(x, y));
        Settle();
    }
    // The sign-in or checkout window's page once it has loaded path.
    QWebEnginePage* PageAt(const QString& path) {
        QWebEnginePage* page = nullptr;
        PumpUntil([&] {
            for (const checkout::WebWindowInfo& i : checkout::OpenWebWindows()) {
                if (i.widget == checkout::CurrentWebWindow()) page = i.page;
            }
            return page && page->url().path() == path && !page->isLoading();
        });
        return page && page->url().path() == path ? page : nullptr;
    }
};

TEST_F(LauncherCheckoutTest, SignInBuyAndConfirmThroughTheLaunchersPages) {
    // Signing in: the site's sign-in page in the web window, which closes itself once signed in.
    HandleAction(Action::SignIn);
    ASSERT_NE(checkout::CurrentWebWindow(), nullptr);
    QWebEnginePage* page = PageAt(QStringLiteral("/login/"));
    ASSERT_NE(page, nullptr);
    twtest::RunScript(page, QStringLiteral("document.getElementById('signin').submit()"));
    ASSERT_TRUE(PumpUntil([] { return checkout::CurrentWebWindow() == nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return twlauncher::App().signedInUser == "Player One"; }));

    // The buy button of the built-in content opens its monthly checkout on the site.
    ShowPage(PageId::Zenith);
    EXPECT_FALSE(CheckoutStatus.open);
    Click(44 + 200, 368 + 30);
    ASSERT_NE(checkout::CurrentWebWindow(), nullptr);
    page = PageAt(QStringLiteral("/zenith/checkout/"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url().query(), QStringLiteral("plan=monthly&launcher=1"));
    EXPECT_TRUE(page->url().toString().startsWith(SiteUrl("/")));
    // The site signed in the window's profile: the page knows the player.
    EXPECT_EQ(twtest::RunScript(page, QStringLiteral("document.getElementById('who').textContent"))
                  .toString(),
              QStringLiteral("Player One"));
    EXPECT_FALSE(CheckoutStatus.open);

    // Paying ends on the thanks page, which confirms: the window closes and the panel says so.
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/thanks?launcher=1&confirm_after=1'"));
    ASSERT_TRUE(PumpUntil([] { return checkout::CurrentWebWindow() == nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return CheckoutStatus.open; }));
    EXPECT_EQ(CheckoutStatus.state, CheckoutPanelState::Complete);
    Settle();
    SaveScreenshot("launcher-checkout-complete");
}

}  // namespace
}  // namespace lodestar
