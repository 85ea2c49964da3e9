// Click dispatch, cursor test and hover tracking against what a paint registered.
#include "window/hit_layers.h"

#include <gtest/gtest.h>

#include "window/content/worker_jobs.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

class HitLayers : public ::testing::Test {
  protected:
    void SetUp() override {
        twtest::EnsureApp();
        twtest::ResetWindowWorld();
    }
    // A handler that records its name and returns its action.
    ClickHandler Named(const char* name, Action a = Action::Play) {
        return [this, name, a] {
            clicked.push_back(name);
            return a;
        };
    }
    std::vector<std::string> clicked;
};

TEST_F(HitLayers, ContainmentIsHalfOpen) {
    const QRectF r(10, 100, 20, 10);
    EXPECT_TRUE(RectContains(r, 10, 100));
    EXPECT_TRUE(RectContains(r, 29.99f, 109.99f));
    EXPECT_FALSE(RectContains(r, 30, 105));
    EXPECT_FALSE(RectContains(r, 20, 110));
    EXPECT_FALSE(RectContains(r, 9.99f, 105));
}

TEST_F(HitLayers, ModalLayerSwallowsEveryClick) {
    AddLayerRegion(Layer::TopBar, QRectF(0, 0, 100, 60), Named("tab"));
    AddHitRegion(QRectF(0, 60, 1280, 760), Named("page"));
    AddLayerRegion(Layer::Modal, QRectF(400, 300, 100, 100), Named("modal", Action::Repaint));
    EXPECT_EQ(HitTestClick(10, 10), Action::None);    // the tab under the overlay
    EXPECT_EQ(HitTestClick(200, 200), Action::None);  // the page under the overlay
    EXPECT_EQ(HitTestClick(450, 350), Action::Repaint);
    EXPECT_EQ(clicked, std::vector<std::string>{"modal"});
    EXPECT_FALSE(IsOverClickable(10, 10));
    AddLayerRegion(
        Layer::Modal, QRectF(0, 0, 1280, 820), [] { return Action::None; }, false);
    EXPECT_FALSE(IsOverClickable(600, 600));
    EXPECT_TRUE(IsOverClickable(450, 350));
}

TEST_F(HitLayers, OpenDropdownTakesTheClickFirst) {
    PageScroll(PageId::Home) = 100;
    OpenDropdownKey = "slot";
    AddLayerRegion(Layer::TopBar, QRectF(0, 0, 100, 60), Named("tab"));
    // Rows in page coordinates: screen y + 100.
    AddLayerRegion(Layer::Dropdown, QRectF(0, 150, 200, 26), Named("row", Action::None));
    AddLayerRegion(Layer::Dropdown, QRectF(0, 176, 200, 26), Named("row2", Action::Play));

    // A row scrolled under the top bar is unreachable: the click misses and closes the list.
    EXPECT_EQ(HitTestClick(10, 60), Action::Repaint);
    EXPECT_TRUE(OpenDropdownKey.empty());
    EXPECT_TRUE(clicked.empty());

    OpenDropdownKey = "slot";
    EXPECT_EQ(HitTestClick(10, 80), Action::Repaint) << "row2 answered Play";
    EXPECT_EQ(clicked.back(), "row2");
    OpenDropdownKey = "slot";
    EXPECT_EQ(HitTestClick(10, 55 + 6), Action::None) << "row answered None: no repaint";
    EXPECT_EQ(clicked.back(), "row");
    EXPECT_EQ(OpenDropdownKey, "slot");

    EXPECT_EQ(HitTestClick(10, 10), Action::Repaint) << "a tab click only closes the list";
    EXPECT_TRUE(OpenDropdownKey.empty());
    EXPECT_EQ(clicked.back(), "row");
}

TEST_F(HitLayers, TopBarThenPageBelowTheBarOnly) {
    PageScroll(PageId::Home) = 40;
    AddLayerRegion(Layer::TopBar, QRectF(100, 16, 80, 28), Named("tab", Action::Repaint));
    // A page region reaching above y 60 on screen.
    AddHitRegion(QRectF(0, 0, 1280, 400), Named("first", Action::Play));
    AddHitRegion(QRectF(0, 0, 1280, 400), Named("second", Action::Repair));
    EXPECT_EQ(HitTestClick(120, 20), Action::Repaint);
    EXPECT_EQ(HitTestClick(20, 30), Action::None) << "y <= 60 reaches no page region";
    EXPECT_EQ(HitTestClick(20, 60), Action::None);
    EXPECT_EQ(HitTestClick(20, 61), Action::Play) << "the first registered region wins";
    EXPECT_EQ(HitTestClick(20, 359.5f), Action::Play);
    EXPECT_EQ(HitTestClick(20, 360), Action::None) << "page y 400 is outside";
    EXPECT_TRUE(IsOverClickable(120, 20));
    EXPECT_FALSE(IsOverClickable(20, 30));
    EXPECT_TRUE(IsOverClickable(20, 100));
}

TEST_F(HitLayers, HoverKeyIsTheLastRegisteredWidgetUnderThePointer) {
    PageScroll(PageId::Home) = 50;
    HotWidget a;
    a.key = "a";
    a.rect = QRectF(0, 100, 200, 100);
    AddHotWidget(a);
    HotWidget b;
    b.key = "b";
    b.rect = QRectF(100, 100, 200, 100);
    AddHotWidget(b);
    HotWidget bar;
    bar.key = "bar";
    bar.rect = QRectF(0, 0, 300, 60);
    bar.scrollsWithPage = false;
    AddHotWidget(bar);

    EXPECT_FALSE(UpdateHover(150, 100, false));  // page y 150: both contain it
    EXPECT_EQ(HoverKey, "b");
    UpdateHover(50, 100, true);
    EXPECT_EQ(HoverKey, "a");
    EXPECT_TRUE(HoverPressed);
    UpdateHover(50, 30, false);
    EXPECT_EQ(HoverKey, "bar") << "page widgets are skipped in the top bar";
    UpdateHover(-1, -1, false);
    EXPECT_TRUE(HoverKey.empty());
    EXPECT_FALSE(HoverPressed);

    ItemOverlayId = "x";
    UpdateHover(50, 100, false);
    EXPECT_TRUE(HoverKey.empty()) << "no hover while an overlay is up";
    ItemOverlayId.clear();
    OpenDropdownKey = "slot";
    UpdateHover(50, 100, false);
    EXPECT_TRUE(HoverKey.empty()) << "no hover while a drop-down is open";
}

TEST_F(HitLayers, AddHotWidgetSamplesItsState) {
    HoverProgress["k"] = 0.5f;
    HoverKey = "k";
    HoverPressed = true;
    HotWidget w;
    w.key = "k";
    w.liveValue = [] { return std::int64_t(42); };
    AddHotWidget(w);
    ASSERT_EQ(HotWidgets().size(), 1u);
    EXPECT_EQ(HotWidgets()[0].lastValue, 42);
    EXPECT_FLOAT_EQ(HotWidgets()[0].hover, 0.5f);
    EXPECT_TRUE(HotWidgets()[0].pressed);

    AddHoverHighlight("h", QRectF(10, 20, 30, 40), 0xFF3DE9FF);
    EXPECT_EQ(HotWidgets()[1].paintRect, QRectF(-2, 8, 54, 64));
    EXPECT_TRUE(HotWidgets()[1].scrollsWithPage);
}

TEST_F(HitLayers, BuyButtonHoverNeedsThePaintedHero) {
    SetPage(PageId::Zenith);
    ZenithLayout.heroPainted = true;
    // The built-in Zenith content decides whether the sale is open; either way the video area
    // follows only geometry.
    EXPECT_FALSE(UpdateHover(12 + 1256 - 426, 72 + 74, false));
    EXPECT_TRUE(ZenithState.videoHovered);
    UpdateHover(12 + 1256 - 26, 72 + 74, false);
    EXPECT_FALSE(ZenithState.videoHovered);
    ZenithLayout.heroPainted = false;
    UpdateHover(12 + 1256 - 426, 72 + 74, false);
    EXPECT_FALSE(ZenithState.videoHovered);
}

TEST_F(HitLayers, RegionsOfDrawJobsJoinTheirLayersAfterTheBatchInJobOrder) {
    AddHitRegion(QRectF(0, 0, 10, 10), Named("before"));
    std::vector<std::size_t> taken(4);
    RunDrawJobsSideBySide(4, [&](std::size_t k) {
        // Job 3 draws again what another job draws (a band of a picture): its regions are not
        // registered a second time.
        if (k == 3) CurrentSideJob()->MarkRepeat();
        const float x = 100 * float(k);
        AddHitRegion(QRectF(x, 0, 10, 10), Named("taken"));
        // Job 1 takes its first region off the job, as a picture that registers its own does.
        if (k == 1) taken[k] = TakeDrawJobRegions().size();
        AddLayerRegion(Layer::Modal, QRectF(x, 50, 10, 10), Named("modal"));
        AddHitRegion(QRectF(x + 20, 0, 10, 10), Named("page"));
    });
    EXPECT_EQ(taken[1], 1u);
    EXPECT_TRUE(TakeDrawJobRegions().empty());  // outside a job there is nothing to take
    std::vector<float> pageX;
    for (const HitRegion& r : HitLayerOf(Layer::Page)) pageX.push_back(float(r.rect.x()));
    EXPECT_EQ(pageX, (std::vector<float>{0, 0, 20, 120, 200, 220}));
    ASSERT_EQ(HitLayerOf(Layer::Modal).size(), 3u);
    EXPECT_EQ(HitLayerOf(Layer::Modal)[2].rect.x(), 200);
}

}  // namespace
}  // namespace lodestar
