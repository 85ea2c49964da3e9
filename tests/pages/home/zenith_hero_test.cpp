// The Zenith hero: geometry and regions by videos and plans, the plan choice and the buy
// address, the title fit, closed sales, the hero off screen, the animation rectangle and the
// keyboard's buy button.
#include "pages/home/zenith_hero.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <cstdlib>

#include "pages/home/zenith_page.h"
#include "tests/pages/home/zenith_test_support.h"
#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/dropdown.h"
#include "window/main_window.h"
#include "window/web_host.h"
#include "window/window_pages.h"

namespace lodestar {
namespace {

using twtest::Member;
using twtest::ParsedJson;

// Edits the built-in page content, paints a frame, then checks what that paint left behind: layout
// numbers, hit regions, recorded text and the actions that clicks return. An edit shows in the
// layout and the regions after the next paint, so edits come before PaintRecorded or PaintFrame.
// Scroll, overlay, dropdown, checkout and focus state are globals shared with the page code, and
// the tests set them directly to reach a situation. The animation switch is read through a cache,
// which has to be reset after the environment variable changes.
class ZenithHero : public twtest::ZenithTest {
  protected:
    // Keeps the first n videos of the built-in three (four repeats the first).
    void UseVideos(int n) {
        EditZenith([n](Json& z) {
            Json& videos = Member(z, "videos");
            const Json first = videos.At(0);
            if (n > 3) videos.items.push_back(first);
            // Shrinking cuts from the end, and 0 leaves an empty list instead of a missing member.
            // For 4 the copy pushed above already makes the built-in three into four, so no blank
            // video is added.
            videos.items.resize(std::size_t(n));
        });
    }
    void DropPlans() {
        // The key stays in the document with a default value in place of the plans, which the hero
        // must treat as having no plans.
        EditZenith([](Json& z) { Member(Member(z, "hero"), "plans") = Json{}; });
    }
};

TEST_F(ZenithHero, APageDrawnAheadSideBySideIsThePageDrawnInTurn) {
    // A cold paint renders the hero's parts and the perks side by side first; one that finds the
    // hero card kept draws everything in turn. Both give the same frame and the same regions.
    setenv("TW_ANIMATIONS", "0", 1);  // a still button: both paints draw the same frame
    // The setting is remembered after it is first read, so changing the variable has no effect
    // until this reset.
    ResetAnimationsEnabledCache();
    auto regions = [] {
        std::vector<QRectF> rects;
        // The rectangles are copied out because the next paint refills the layer; a reference
        // would end up comparing the second frame with itself.
        for (const HitRegion& r : HitLayerOf(Layer::Page)) rects.push_back(r.rect);
        return rects;
    };
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ClearRenderCache();
        const QImage ahead = twtest::PaintFrame(scale);
        const std::vector<QRectF> aheadRegions = regions();
        ClearRenderCache();
        {
            // One pixel is enough, since the aim is to leave the card in the render cache and not
            // to see it. The painter gets the frame's scale so that the card kept is the one the
            // next frame will look for.
            QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&scratch);
            p.scale(scale, scale);
            PaintZenithHeroPart(p, HeroPart::Card, nullptr);
            EXPECT_TRUE(ZenithHeroCardKept(p));
        }
        const QImage inTurn = twtest::PaintFrame(scale);
        EXPECT_EQ(regions(), aheadRegions);
        EXPECT_FALSE(aheadRegions.empty());
        // A large picture rendered in bands (on this thread) may differ from one rendered in
        // one piece (in a draw job) by a level of a colour channel where it is scaled or shaded.
        ASSERT_EQ(ahead.size(), inTurn.size());
        // Counts pixels, not channels: the comparisons are joined into one true or false, so a
        // pixel adds at most 1. A channel at 120 against 121 passes, 120 against 122 counts.
        int apart = 0;
        for (int y = 0; y < ahead.height(); ++y) {
            for (int x = 0; x < ahead.width(); ++x) {
                const QRgb a = ahead.pixel(x, y), b = inTurn.pixel(x, y);
                apart += std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
                         std::abs(qBlue(a) - qBlue(b)) > 1 || std::abs(qAlpha(a) - qAlpha(b)) > 1;
            }
        }
        EXPECT_EQ(apart, 0);
    }
}

TEST_F(ZenithHero, GeometryAndRegionsByVideosAndPlans) {
    struct Case {
        int videos;
        bool plans;
        float heroHeight, buyTop, planY, planHeight, fineY;
        // Two videos give 2 arrows, 2 thumbnails and the area, so 5; three give 6. Four also give
        // 6 because the fourth is not shown, and a single video has the area alone.
        int videoRegions;  // arrows, thumbnails and the video area
    };
    const Case cases[] = {
        {0, true, 346, 320, 254, 46, 304, 0}, {1, true, 346, 320, 254, 46, 304, 1},
        {2, true, 423, 368, 261, 64, 334, 5}, {3, true, 423, 368, 261, 64, 334, 6},
        {4, true, 423, 368, 261, 64, 334, 6}, {2, false, 423, 320, 0, 0, 0, 5},
        {0, false, 346, 320, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videos << " videos, plans " << c.plans);
        // The fixture is rebuilt for each row because the edits are destructive: the first row
        // empties the video list, and the next one needs a first video again.
        SetUp();
        UseVideos(c.videos);
        if (!c.plans) DropPlans();
        PaintRecorded();
        EXPECT_FLOAT_EQ(ZenithLayout.heroHeight, c.heroHeight);
        EXPECT_TRUE(ZenithLayout.heroPainted);
        const auto& page = HitLayerOf(Layer::Page);
        ASSERT_FALSE(page.empty());
        EXPECT_TRUE(twtest::SameRect(page[0].rect, QRectF(44, c.buyTop, 464, 72)));
        // Starts at 1 for the buy button, which is region 0. Plans and video regions are added in
        // the order they are registered, so the sum is also the index of the first region after
        // the hero.
        int heroRegions = 1;
        if (c.plans) {
            // The cards sit side by side with a gap of 12: the first ends at 46 + 372 = 418 and
            // the second starts at 430.
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(46, c.planY, 372, c.planHeight)), 1);
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(430, c.planY, 372, c.planHeight)), 2);
            const PaintRecord* fine = Recorded().FindText(QStringLiteral(
                "Renews every month. Cancel any time from your account on the game's site."));
            ASSERT_NE(fine, nullptr);
            EXPECT_FLOAT_EQ(float(fine->rect.y()), c.fineY);
            heroRegions += 2;
        } else {
            EXPECT_NE(Recorded().FindText(QStringLiteral("$6.99")), nullptr);
            EXPECT_NE(Recorded().FindText(QStringLiteral("a month \u00b7 cancel anytime")),
                      nullptr);
        }
        heroRegions += c.videoRegions;
        // The first region after the hero's is the first perk card's.
        const int firstPerk = RegionIndex(Layer::Page, page[std::size_t(heroRegions)].rect);
        EXPECT_EQ(firstPerk, heroRegions);
        // Adds up from the top: hero at 72, its height, a gap of 14 to the perks panel, 76 down to
        // the group card and 58 to its first perk. With a height of 423 that is 643. A miscounted
        // hero region would give another y here.
        EXPECT_FLOAT_EQ(float(page[std::size_t(heroRegions)].rect.y()),
                        72 + c.heroHeight + 14 + 76 + 58);
        if (c.videoRegions >= 5) {
            // Both arrows lie inside the video area, 8 from its sides and centred on its height
            // (146 + 225 / 2 = 258.5 = 241.5 + 17). They must come before the area in the layer,
            // or the area would take their clicks.
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(850, 241.5, 34, 34)),
                      heroRegions - c.videoRegions);
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(1200, 241.5, 34, 34)),
                      heroRegions - c.videoRegions + 1);
        }
        if (c.videoRegions >= 1) {
            // The area is the last of the hero's regions, behind the arrows and thumbnails.
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(842, 146, 400, 225)), heroRegions - 1);
        } else {
            EXPECT_EQ(RegionIndex(Layer::Page, QRectF(842, 146, 400, 225)), -1);
        }
        TearDown();
    }
}

TEST_F(ZenithHero, PlanChoiceChangesLabelFinePrintAndAddress) {
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("BUY ZENITH")), nullptr);
    // The built-in content has three videos, so the plan cards are at y 261 and this point falls
    // in the second one.
    EXPECT_EQ(ClickPage(430 + 10, 261 + 10), Action::Repaint);
    EXPECT_TRUE(ZenithState.lifetimeChosen);
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("GET LIFETIME")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral(
                  "One payment. Zenith stays on your game account for as long as Ward Seven "
                  "stands.")),
              nullptr);
    EXPECT_EQ(ClickPage(44 + 100, 368 + 10), Action::CheckoutMembership);
    EXPECT_EQ(
        PendingLinkUrl(),
        QStringLiteral("https://tamblewick.example/zenith/checkout/?plan=lifetime&launcher=1"));

    // Plans gone: the single price and the hero's own address, the choice kept for later.
    DropPlans();
    PaintRecorded();
    EXPECT_TRUE(ZenithState.lifetimeChosen);
    EXPECT_NE(Recorded().FindText(QStringLiteral("$6.99")), nullptr);
    // The lifetime choice is still set, yet the address is the monthly one: without plans the
    // choice must not leak into the checkout.
    EXPECT_EQ(ZenithCheckoutUrl(),
              "https://tamblewick.example/zenith/checkout/?plan=monthly&launcher=1");
    // The point (56, 264) was inside the first plan card while there were plans, so a region left
    // over from the earlier paint would show up here.
    EXPECT_EQ(ClickPage(46 + 10, 254 + 10), Action::None) << "no plan cards";

    // An address off the site: the buy does nothing and the pending link stays.
    EditZenith([](Json& z) {
        // The host merely begins like the site's own, so a check that compares the start of the
        // text without the end of the host would let it through.
        Member(Member(z, "hero"), "checkoutUrl") =
            ParsedJson("\"https://tamblewick.example.evil/\"");
    });
    PaintRecorded();
    // Without plans the button moves up from 368 to 320. The pending link checked next is still
    // the lifetime one from the earlier click, which shows that a refused buy leaves it untouched.
    EXPECT_EQ(ClickPage(44 + 100, 320 + 10), Action::None);
    EXPECT_EQ(
        PendingLinkUrl(),
        QStringLiteral("https://tamblewick.example/zenith/checkout/?plan=lifetime&launcher=1"));
}

TEST_F(ZenithHero, LongTitleShrinksToAWholeEm) {
    EditZenith([](Json& z) {
        Member(Member(z, "hero"), "title") =
            ParsedJson("\"The very long membership title of Tamblewick Zenith\"");
    });
    PaintRecorded();
    // The title is drawn in capitals, so the recording is searched for the capitals and not for
    // the text set above.
    const PaintRecord* title =
        Recorded().FindText(QStringLiteral("THE VERY LONG MEMBERSHIP TITLE OF TAMBLEWICK ZENITH"));
    ASSERT_NE(title, nullptr);
    EXPECT_LT(title->size, 40);
    EXPECT_EQ(title->size, std::floor(title->size));
    // 756 is the span of the two plan cards, from 46 to 802; the 8 is leeway on the measured
    // width.
    EXPECT_LE(title->rect.width(), 756 + 8);
}

TEST_F(ZenithHero, ClosedSalesShowOneStillFaceThatStillBuys) {
    EditZenith([](Json& z) { Member(Member(z, "hero"), "salesOpen") = ParsedJson("false"); });
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("OPENING SOON")), nullptr);
    EXPECT_EQ(Recorded().FindText(QStringLiteral("BUY ZENITH")), nullptr);
    EXPECT_EQ(ZenithAnimationRect(), QRectF()) << "no animation while closed";
    // The plans are still there, so the button keeps its place at 368, and closing sales changes
    // its face but not its action.
    EXPECT_EQ(ClickPage(44 + 100, 368 + 10), Action::CheckoutMembership);
}

TEST_F(ZenithHero, OffScreenHeroHasNoRegionsAndDoesNotAnimate) {
    twtest::PaintFrame();
    // The hero ends at 72 + 423 = 495 and the top bar covers the first 60 units. Scrolling by 436
    // puts the hero's bottom at 59, just hidden; the 434 used below puts it at 61, so one unit
    // still shows.
    PageScroll(PageId::Zenith) = 72 + 423 - 60 + 1;
    twtest::PaintFrame();
    EXPECT_FALSE(ZenithLayout.heroPainted);
    EXPECT_EQ(RegionIndex(Layer::Page, QRectF(44, 368, 464, 72)), -1);
    EXPECT_EQ(ZenithAnimationRect(), QRectF());
    PageScroll(PageId::Zenith) = 72 + 423 - 60 - 1;
    twtest::PaintFrame();
    EXPECT_TRUE(ZenithLayout.heroPainted);
}

TEST_F(ZenithHero, AnimationRectangleRules) {
    setenv("TW_ANIMATIONS", "1", 1);
    ResetAnimationsEnabledCache();
    twtest::PaintFrame();
    // The button (44, 368, 464, 72) grown by 16 on each side.
    EXPECT_EQ(ZenithAnimationRect(), QRectF(28, 352, 496, 104)) << "the buy strip";
    PageScroll(PageId::Zenith) = 320;
    twtest::PaintFrame();
    // Scrolled by 320 the strip runs from 32 to 136; the part above 60 is under the top bar, which
    // leaves a height of 76.
    EXPECT_EQ(ZenithAnimationRect(), QRectF(28, 60, 496, 76)) << "cut at the top bar";

    PageScroll(PageId::Zenith) = 0;
    CheckoutStatus.open = true;
    CheckoutStatus.state = CheckoutPanelState::Confirming;
    // No paint comes between the change of state and this call, so the rectangle must follow the
    // current state and not the last frame. The open panel takes precedence over the buy strip.
    EXPECT_EQ(ZenithAnimationRect(), QRectF(616, 491, 48, 48)) << "the panel's spinner";
    CheckoutStatus.state = CheckoutPanelState::Complete;
    EXPECT_EQ(ZenithAnimationRect(), QRectF()) << "a finished panel stands still";
    CheckoutStatus.open = false;
    ItemOverlayId = "ember-crown";
    EXPECT_EQ(ZenithAnimationRect(), QRectF());
    // Each blocker is cleared before the next is set, otherwise an empty rectangle would not tell
    // which of them caused it.
    ItemOverlayId.clear();
    OpenDropdownKey = "slot";
    EXPECT_EQ(ZenithAnimationRect(), QRectF());
    OpenDropdownKey.clear();

    setenv("TW_ANIMATIONS", "0", 1);
    ResetAnimationsEnabledCache();
    // Nothing is open at this point, so the empty result can come from the animation setting
    // alone; the spinner is then tried under the same setting.
    EXPECT_EQ(ZenithAnimationRect(), QRectF());
    CheckoutStatus.open = true;
    CheckoutStatus.state = CheckoutPanelState::Confirming;
    EXPECT_EQ(ZenithAnimationRect(), QRectF());
    unsetenv("TW_ANIMATIONS");
    ResetAnimationsEnabledCache();
}

TEST_F(ZenithHero, ClippedHeroPaintDrawsOnlyWhatTheClipMeets) {
    twtest::PaintFrame();
    ScopedPaintRecording rec;
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    // Emptied after the recording starts, so that the label is drawn again within it instead of
    // coming from a kept picture.
    ClearRenderCache();
    const QRectF strip(28, 352, 496, 104);
    ZenithAnimationRects().paintHero(g, &strip);
    EXPECT_NE(rec.recording().FindText(QStringLiteral("BUY ZENITH")), nullptr);
    // The strip ends at x = 524 and the first arrow starts at 850.
    EXPECT_EQ(rec.recording().FindWidget(QStringLiteral("RoundArrowButton")), nullptr)
        << "the videos card lies outside the strip";
}

// Tab gives the buy button the focus; Space and Enter then buy, unless something is open.
TEST_F(ZenithHero, FocusedBuyButtonTakesSpaceAndEnter) {
    std::vector<QString> opened;
    // Stands in for opening a web window: it notes the address and reports success, so the test
    // can count purchases without a browser.
    checkout::WebHost().openWebWindow = [&](QWidget*, const QString& address,
                                            std::function<void(checkout::Outcome)>,
                                            const checkout::WebOptions&) {
        opened.push_back(address);
        return true;
    };
    LauncherWindow* window = new LauncherWindow(QSize(1280, 820));
    Win().mainWindow = window;
    twtest::PaintFrame();
    auto press = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        // sendEvent delivers before it returns, so the results can be checked at once and the
        // event can live on the stack.
        QCoreApplication::sendEvent(window, &e);
    };
    press(Qt::Key_Space);
    EXPECT_TRUE(opened.empty()) << "no focus yet";
    press(Qt::Key_Tab);
    EXPECT_TRUE(ZenithState.buyFocused);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(
        opened[0],
        QStringLiteral("https://tamblewick.example/zenith/checkout/?plan=monthly&launcher=1"));

    struct Refusal {
        const char* what;
        std::function<void()> set;
    };
    const Refusal refusals[] = {
        {"item overlay", [] { ItemOverlayId = "ember-crown"; }},
        {"perk detail", [] { ZenithState.selectedPerkKey = "gardens"; }},
        {"checkout panel", [] { CheckoutStatus.open = true; }},
        {"another page", [] { SetCurrentPageRaw(PageId::Economy); }},
    };
    for (const Refusal& r : refusals) {
        r.set();
        EXPECT_EQ(PressFocusedBuyButton(), Action::None) << r.what;
        // All four states are put back whichever one was set, and the focus is given again, so the
        // next refusal has a single cause.
        ItemOverlayId.clear();
        ZenithState.selectedPerkKey.clear();
        CheckoutStatus.open = false;
        SetCurrentPageRaw(PageId::Zenith);
        ZenithState.buyFocused = true;
    }
    // The same call succeeds once everything is closed, which shows that the refusals came from
    // the states and not from a lost focus.
    EXPECT_EQ(PressFocusedBuyButton(), Action::CheckoutMembership);
    delete window;
}

}  // namespace
}  // namespace lodestar
