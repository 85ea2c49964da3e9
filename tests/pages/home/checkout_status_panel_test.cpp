// The checkout status panel: geometry, texts and regions by state and mode, the "{item}"
// substitution, the sinks, and the whole outcome path with a fake web window, signed in and
// out, with a dropped second request.
#include "pages/home/checkout_status_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pages/home/zenith_shop.h"
#include "tests/pages/home/zenith_test_support.h"
#include "window/action_dispatcher.h"
#include "window/main_window.h"
#include "window/web_host.h"

namespace lodestar {
namespace {

using twtest::Member;
using twtest::ParsedJson;

// Drives the checkout status panel through the shared CheckoutStatus and reads back what a paint
// records and which modal regions it registers. The plain fixture sets that state by hand, calls
// the title substitution directly, or goes through the two Show functions that switch page and
// scroll. CheckoutOutcomes replaces the web host's hooks for opening a window and for the
// signed-in name, so a Buy action runs to its outcome callback without a browser. Hit tests and
// page clicks work on what the last paint registered, so a paint has to come before them.
class CheckoutPanel : public twtest::ZenithTest {};

TEST_F(CheckoutPanel, GeometryTextsAndRegionsByStateAndMode) {
    struct Case {
        CheckoutPanelState state;
        bool item;
        QRectF panel;
        const char* title;
        const char* about;
        const char* button;  // nullptr: none
    };
    // Each panel is centred on (640, 440). An item panel is 560 wide, so its left edge is (1280 -
    // 560) / 2 = 360; a height of 230 puts the top at 440 - 115 = 325, and the 270 of the states
    // with a button puts it at 440 - 135 = 305.
    const Case cases[] = {
        {CheckoutPanelState::Confirming, false, QRectF(320, 325, 640, 230),
         "CONFIRMING YOUR PAYMENT\u2026",
         "Finish in the checkout window. The game's site is confirming your payment with Stripe.",
         nullptr},
        {CheckoutPanelState::Confirming, true, QRectF(360, 325, 560, 230),
         "CONFIRMING YOUR PAYMENT\u2026",
         "Finish in the checkout window. The game's site is confirming your payment with Stripe.",
         nullptr},
        {CheckoutPanelState::Complete, false, QRectF(320, 305, 640, 270), "WELCOME TO ZENITH",
         "Thanks for subscribing!", "LET'S GO"},
        {CheckoutPanelState::Complete, true, QRectF(360, 305, 560, 270),
         "DELIVERED TO YOUR GAME ACCOUNT",
         "Ember Crown is on your game account: in game within seconds, or at your next login.",
         "OK"},
        {CheckoutPanelState::Pending, false, QRectF(320, 305, 640, 270), "STILL CONFIRMING",
         "Your Zenith will switch on as soon as the payment clears.", "OK"},
        {CheckoutPanelState::Pending, true, QRectF(360, 305, 560, 270), "STILL CONFIRMING",
         "Ember Crown arrives as soon as the payment clears.", "OK"},
    };
    // The defaults: a Zenith document without any panel texts.
    EditZenith([](Json& z) { z = ParsedJson("{\"shop\":{\"open\":true}}"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " item " << c.item);
        CheckoutStatus.open = true;
        CheckoutStatus.state = c.state;
        CheckoutStatus.itemMode = c.item;
        // The id is set in the membership cases too, so their texts show that itemMode, not a
        // filled id, picks the wording.
        CheckoutItemId() = "ember-crown";
        PaintRecorded();
        EXPECT_TRUE(twtest::SameRect(CheckoutPanelRect(), c.panel));
        EXPECT_NE(Recorded().FindText(QString::fromUtf8(c.title)), nullptr);
        EXPECT_NE(Recorded().FindText(QString::fromUtf8(c.about)), nullptr);
        const auto& modal = HitLayerOf(Layer::Modal);
        const bool spinner = c.state == CheckoutPanelState::Confirming;
        EXPECT_EQ(!Recorded().Find(PaintOp::Fill, QStringLiteral("SpinnerDot")).empty(), spinner);
        if (spinner) {
            EXPECT_EQ(CheckoutSpinnerRect(), QRectF(616, 491, 48, 48));
        }
        // i is the index of the panel's own region. With a button the order is button, panel, area
        // below the top bar, so the panel moves from 0 to 1.
        std::size_t i = 0;
        if (c.button) {
            ASSERT_EQ(modal.size(), 3u);
            EXPECT_TRUE(twtest::SameRect(modal[0].rect, QRectF(530, 501, 220, 50)));
            // The panel's button is the last slanted button drawn (the hero's comes first).
            const auto buttons = Recorded().Find(PaintOp::Widget, QStringLiteral("SlantedButton"));
            ASSERT_FALSE(buttons.empty());
            EXPECT_TRUE(twtest::SameRect(buttons.back().rect, QRectF(530, 501, 220, 50)));
            // Compared in capitals, so the case in which the label is stored does not matter.
            EXPECT_EQ(buttons.back().text.toUpper(), QString::fromUtf8(c.button));
            i = 1;
        } else {
            ASSERT_EQ(modal.size(), 2u);
        }
        EXPECT_TRUE(twtest::SameRect(modal[i].rect, c.panel));
        EXPECT_TRUE(twtest::SameRect(modal[i + 1].rect, QRectF(0, 60, 1280, 820)));
        // A point 20 units inside the panel's corner, clear of the button: the click is swallowed
        // and must not close the panel or reach the page behind it.
        EXPECT_EQ(HitTestClick(float(c.panel.x()) + 20, float(c.panel.y()) + 20), Action::None);
        EXPECT_EQ(HitTestClick(20, 20), Action::None) << "the top bar does nothing";
        EXPECT_TRUE(CheckoutStatus.open);
        if (c.button) {
            // This point lies in all three modal regions, so it also checks that the button wins
            // over the panel and the area around it. The next case sets open again.
            EXPECT_EQ(HitTestClick(640, 520), Action::Repaint);
            EXPECT_FALSE(CheckoutStatus.open);
        }
    }
}

TEST_F(CheckoutPanel, ItemTitleSubstitution) {
    EditStore([](Json& s) {
        auto& items = Member(s, "items").items;
        // A title that contains the placeholder itself: the inserted text must not be searched
        // again, or the replacement would feed on its own result.
        Member(items[0], "title") = ParsedJson("\"Odd {item} name\"");
        // An item that exists but has no title gives empty text. The "Your item" wording is only
        // for an id that the store does not list.
        Member(items[1], "title") = Json{};
    });
    struct Case {
        const char* item;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"lantern-glider", "{item} and {item}", "Odd {item} name and Odd {item} name"},
        {"ember-crown", "[{item}]", "[]"},
        {"nothing", "{item} arrives", "Your item arrives"},
        {"nothing", "No placeholder here", "No placeholder here"},
    };
    for (const Case& c : cases) {
        CheckoutItemId() = c.item;
        EXPECT_EQ(SubstituteItemTitle(QString::fromUtf8(c.text)), QString::fromUtf8(c.result));
    }
}

TEST_F(CheckoutPanel, SinksSwitchPageThenAnchor) {
    SetPage(PageId::Economy);
    // A scroll offset and an open item overlay are left behind on purpose, so that the resets
    // checked below are real changes.
    PageScroll(PageId::Zenith) = 300;
    ItemOverlayId = "ember-crown";
    ShowZenithCheckoutStatus(CheckoutPanelState::Pending);
    EXPECT_EQ(CurrentPage(), PageId::Zenith);
    EXPECT_EQ(PageScroll(PageId::Zenith), 0);
    EXPECT_TRUE(ItemOverlayId.empty());
    EXPECT_TRUE(CheckoutStatus.open);
    EXPECT_FALSE(CheckoutStatus.itemMode);

    ShowItemCheckoutStatus(CheckoutPanelState::Confirming, "moth-wings");
    EXPECT_TRUE(CheckoutStatus.open);
    EXPECT_TRUE(CheckoutStatus.itemMode);
    EXPECT_EQ(CheckoutStatus.state, CheckoutPanelState::Confirming);
    // The item panel's scroll target depends on where the shop is laid out, so it waits as a
    // pending anchor until a paint resolves and empties it.
    twtest::PaintFrame();
    // Scrolling by shopTop - 72 puts the shop's top edge 72 units below the top of the window.
    EXPECT_FLOAT_EQ(PageScroll(PageId::Zenith), ZenithLayout.shopTop - 72);
    EXPECT_TRUE(PendingScrollAnchor.empty());

    // A membership outcome afterwards: the membership panel at the top.
    ShowZenithCheckoutStatus(CheckoutPanelState::Complete);
    EXPECT_FALSE(CheckoutStatus.itemMode);
    EXPECT_EQ(PageScroll(PageId::Zenith), 0);
}

// Buy to panel through the dispatcher and a fake web window: each outcome names the item of
// its own checkout window.
class CheckoutOutcomes : public twtest::ZenithTest {
  protected:
    void SetUp() override {
        ZenithTest::SetUp();
        checkout::WebHost().openWebWindow = [this](QWidget*, const QString& address,
                                                   std::function<void(checkout::Outcome)> cb,
                                                   const checkout::WebOptions& o) {
            opened.push_back(address);
            signInFlags.push_back(o.signIn);
            // One window at a time: a request while one is open is dropped, callback and all.
            if (!current) current = std::move(cb);
            // True even for a dropped request, so the caller cannot tell from the result that its
            // callback will never run.
            return true;
        };
        // Reads user at the time of the call, which lets a test sign in while a window is open.
        checkout::WebHost().getSignedInName = [this](const QString&) { return user; };
        Win().mainWindow = new LauncherWindow(QSize(1280, 820));
        twtest::PaintFrame();
    }
    void TearDown() override {
        // The window goes first and the base fixture after it, the reverse of the order in SetUp.
        delete Win().mainWindow.data();
        ZenithTest::TearDown();
    }
    // The open window ends with the outcome; its callback is called once.
    void Finish(checkout::Outcome outcome) {
        // The callback is taken out and current emptied before the call, because the callback may
        // open the next window, as signing in does. Clearing current afterwards would lose that
        // window's callback.
        auto cb = std::move(current);
        current = nullptr;
        ASSERT_TRUE(cb);
        cb(outcome);
    }
    QString PanelAbout() { return GetCheckoutPanelTexts().about; }

    // Holds every address that reached the hook, dropped requests included, so its size counts
    // requests and not windows.
    std::vector<QString> opened;
    std::vector<bool> signInFlags;
    // Empty while no window is open; the hook stores a callback only then.
    std::function<void(checkout::Outcome)> current;
    QString user = QStringLiteral("jo");
};

TEST_F(CheckoutOutcomes, SignedInSecondBuyIsDroppedAndRelabelsNothing) {
    HandleAction(BuyShopItem("ember-crown"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("https://tamblewick.example/zenith/shop/checkout/"
                                        "?item=ember-crown&launcher=1"));
    // Called directly and not through Finish: Confirming is reported while the window stays open,
    // so the callback must remain in place for the final outcome.
    current(checkout::Outcome::Confirming);
    EXPECT_TRUE(CheckoutStatus.open);
    EXPECT_EQ(CheckoutStatus.state, CheckoutPanelState::Confirming);

    // A second Buy while the window is open, then a refused one.
    HandleAction(BuyShopItem("moth-wings"));
    EXPECT_EQ(opened.size(), 2u);
    EditStore([](Json& s) {
        // The first store item is lantern-glider. With an address on another host its Buy never
        // reaches the hook, so the count below stays at 2.
        Member(Member(s, "items").items[0], "checkoutUrl") =
            ParsedJson("\"https://evil.example/\"");
    });
    twtest::PaintFrame();
    HandleAction(BuyShopItem("lantern-glider"));
    EXPECT_EQ(opened.size(), 2u);

    Finish(checkout::Outcome::Confirmed);
    EXPECT_EQ(CheckoutStatus.state, CheckoutPanelState::Complete);
    EXPECT_TRUE(CheckoutStatus.itemMode);
    // The text still names the first item, although two other items were asked for after it.
    EXPECT_EQ(PanelAbout(), QStringLiteral("Ember Crown is on your game account: in game within "
                                           "seconds, or at your next login."));
}

TEST_F(CheckoutOutcomes, SignedOutSignsInFirstThenChecksOutTheSameItem) {
    user.clear();
    HandleAction(BuyShopItem("moth-wings"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(signInFlags[0]);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("/login/?_xfRedirect=")));
    // Signing in fails: nothing more opens.
    Finish(checkout::Outcome::Closed);
    EXPECT_EQ(opened.size(), 1u);

    HandleAction(BuyShopItem("moth-wings"));
    // The name is set before the sign-in window closes, because the callback looks it up again to
    // decide whether to go on. The requests are then login, login, checkout, which makes the
    // checkout number 2 counting from zero.
    user = QStringLiteral("jo");
    Finish(checkout::Outcome::Closed);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_FALSE(signInFlags[2]);
    EXPECT_EQ(opened[2], QStringLiteral("https://tamblewick.example/zenith/shop/checkout/"
                                        "?item=moth-wings&launcher=1"));
    Finish(checkout::Outcome::Pending);
    EXPECT_EQ(CheckoutStatus.state, CheckoutPanelState::Pending);
    EXPECT_EQ(PanelAbout(), QStringLiteral("Moth Wings arrives as soon as the payment clears."));
}

TEST_F(CheckoutOutcomes, MembershipOutcomeReturnsToTheTop) {
    HandleAction(ClickPage(44 + 50, 368 + 10));
    ASSERT_EQ(opened.size(), 1u);
    PageScroll(PageId::Zenith) = 400;
    Finish(checkout::Outcome::Confirmed);
    EXPECT_EQ(PageScroll(PageId::Zenith), 0);
    EXPECT_FALSE(CheckoutStatus.itemMode);
    // The texts keep their normal case here; the capitals in the table of the first test come from
    // the painting.
    EXPECT_EQ(GetCheckoutPanelTexts().title, QStringLiteral("Welcome to Zenith"));
}

}  // namespace
}  // namespace lodestar
