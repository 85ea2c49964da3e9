// The animation clock, hover easing, carousels and the dirty rectangles of the frame tick.
#include "window/animation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "window_test_support.h"

namespace lodestar {
namespace {

// Tests here set the elapsed time themselves instead of sleeping: Tick moves the stored time of
// the last tick and then runs one real frame tick.
class Animation : public twtest::AnimatedWindowTest {
  protected:
    // One tick as if dtMs passed since the previous one.
    bool Tick(std::uint64_t dtMs, std::vector<QRectF>* dirty = nullptr, bool active = true) {
        std::vector<QRectF> local;
        // A LastTickTime of 0 means no tick has run yet, so it is left alone and dtMs has no
        // effect on a first call. After that the stored time is put dtMs behind the present one,
        // so the tick sees that much time gone by.
        if (LastTickTime != 0) LastTickTime = TickCount() - dtMs;
        return TickAnimations(dirty ? *dirty : local, active);
    }
    void Widget(const std::string& key, QRectF rect, bool scrolls = true) {
        HotWidget w;
        w.key = key;
        w.rect = rect;
        w.paintRect = rect;
        w.scrollsWithPage = scrolls;
        AddHotWidget(std::move(w));
    }
};

TEST_F(Animation, SettingAndClock) {
    EXPECT_TRUE(AnimationsEnabled());
    const float t = AnimationClock();
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 3600.0f);
    setenv("TW_ANIMATIONS", "0", 1);
    // The setting is cached, so the changed environment variable counts only once the cache is
    // reset.
    ResetAnimationsEnabledCache();
    EXPECT_FALSE(AnimationsEnabled());
    EXPECT_FLOAT_EQ(AnimationClock(), 4.2f);
}

TEST_F(Animation, FirstTickIsZeroAndAStallAdvancesATenthOnly) {
    Tick(0);
    EXPECT_FLOAT_EQ(AnimationTime, 0.0f);
    // 2000 ms count as 100 ms. The longer waits below are therefore loops of 100 ms ticks; one
    // large step would be cut short.
    Tick(2000);
    EXPECT_NEAR(AnimationTime, 0.1f, 1e-4);
    Tick(50, nullptr, false);
    EXPECT_NEAR(AnimationTime, 0.1f, 1e-4) << "the clock stands still while the player is away";
}

TEST_F(Animation, HoverEasesUpAndDownAndIsForgotten) {
    Widget("a", QRectF(0, 100, 100, 100));
    Widget("b", QRectF(200, 100, 100, 100));
    HoverKey = "a";
    Tick(0);
    EXPECT_TRUE(Tick(0)) << "the hover key gets its entry";
    EXPECT_FLOAT_EQ(HoverProgress["a"], 0.0f);
    Tick(70);
    EXPECT_NEAR(HoverProgress["a"], 0.5f, 0.02f) << "0.14 s to light up";
    // 0.5 plus 100/140 would be about 1.21, so this also checks that the value stops at 1.
    Tick(100);
    EXPECT_FLOAT_EQ(HoverProgress["a"], 1.0f);
    HoverKey = "b";
    // The zero tick gives b its entry at 0. The next 100 ms then move both widgets: a falls to
    // about 0.55 and b rises to about 0.71.
    Tick(0);
    Tick(100);
    EXPECT_NEAR(HoverProgress["a"], 1.0f - 0.1f / 0.22f, 0.02f) << "0.22 s to fade";
    EXPECT_NEAR(HoverProgress["b"], 0.1f / 0.14f, 0.02f);
    for (int i = 0; i < 5; ++i) Tick(100);
    EXPECT_TRUE(HoverProgress.count("a")) << "faded but still painted: kept at 0";
    EXPECT_FLOAT_EQ(HoverProgress["a"], 0.0f);
    // With no widget left under the key a, its finished entry is dropped on the next tick.
    ClearHotWidgets();
    Tick(10);
    EXPECT_FALSE(HoverProgress.count("a"));
}

TEST_F(Animation, HoverJumpsWithAnimationsOff) {
    setenv("TW_ANIMATIONS", "0", 1);
    ResetAnimationsEnabledCache();
    Widget("a", QRectF(0, 100, 100, 100));
    HoverKey = "a";
    Tick(0);
    EXPECT_FLOAT_EQ(HoverProgress["a"], 1.0f);
    HoverKey.clear();
    Tick(10);
    // Either result will do, no entry or an entry at 0. The count comes first because operator[]
    // would insert a missing key.
    EXPECT_FALSE(HoverProgress.count("a") && HoverProgress["a"] != 0.0f);
}

TEST_F(Animation, ChangedWidgetsAreDirtyOnlyWhenOnScreen) {
    PageScroll(PageId::Home) = 500;
    Widget("top", QRectF(0, 10, 100, 40), false);
    Widget("visible", QRectF(0, 600, 100, 100));
    Widget("under-bar", QRectF(0, 400, 100, 100));  // screen y -100..0
    Widget("below", QRectF(0, 1400, 100, 100));     // screen y 900..
    // A value halfway between 0 and 1 leaves all four in the middle of easing, so only their place
    // on the screen decides which are reported.
    for (const char* k : {"top", "visible", "under-bar", "below"}) HoverProgress[k] = 0.5f;
    std::vector<QRectF> dirty;
    Tick(0, &dirty);
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_EQ(dirty[0], QRectF(0, 10, 100, 40));
    // Dirty rectangles are in screen coordinates: page y 600 less the scroll of 500 gives 100. The
    // top widget does not scroll with the page and keeps its y of 10.
    EXPECT_EQ(dirty[1], QRectF(0, 100, 100, 100));
}

TEST_F(Animation, LiveWidgetsKeepTheTimerGoing) {
    std::int64_t value = 1;
    HotWidget w;
    // The reference capture lets the test change what the widget reads between two ticks.
    w.liveValue = [&] { return value; };
    w.paintRect = QRectF(0, 100, 10, 10);
    AddHotWidget(w);
    std::vector<QRectF> dirty;
    EXPECT_TRUE(Tick(0, &dirty));
    EXPECT_TRUE(dirty.empty());
    value = 2;
    Tick(0, &dirty);
    EXPECT_EQ(dirty.size(), 1u);
}

TEST_F(Animation, BannerAdvancesEveryFourAndAHalfSecondsAndPausesUnderThePointer) {
    Carousels().bannerSlideCount = [] { return std::size_t(3); };
    Carousels().leaderCardCount = [] { return std::size_t(2); };
    Carousels().leaderCardHoverKey = "ward";
    Tick(0);
    // 44 ticks make 4.4 s, just short of the change. The two ticks after the check reach 4.6 s, so
    // rounding in the summed steps cannot decide the result.
    for (int i = 0; i < 44; ++i) Tick(100);
    EXPECT_EQ(HomeCarousel.bannerIndex, 0u);
    Tick(100);
    Tick(100);
    EXPECT_EQ(HomeCarousel.bannerIndex, 1u);
    EXPECT_EQ(HomeCarousel.previousBannerIndex, 0u);
    for (int i = 0; i < 6; ++i) Tick(100);
    EXPECT_FLOAT_EQ(BannerFadeProgress(), 1.0f) << "the fade takes half a second";
    HoverKey = "banner";
    for (int i = 0; i < 60; ++i) Tick(100);
    EXPECT_EQ(HomeCarousel.bannerIndex, 1u) << "paused while the pointer rests on it";
    HoverKey.clear();
    // The leader cards have now run 14.2 s, or 8.2 s without the 6 s of hovering. Either lies
    // between 8 and 16, so exactly one change is due.
    for (int i = 0; i < 30; ++i) Tick(100);
    EXPECT_EQ(HomeCarousel.leaderSlideIndex, 1u) << "the leader cards advance after 8 s";

    SetPage(PageId::Economy);
    const std::uint64_t banner = HomeCarousel.bannerIndex;
    // 6 s would be enough for a banner change on the home page.
    for (int i = 0; i < 60; ++i) Tick(100);
    EXPECT_EQ(HomeCarousel.bannerIndex, banner) << "no slides change on another page";
}

}  // namespace
}  // namespace lodestar
