// The view state and key, the cross-fade and the idle pre-paint.
#include "window/painting_host.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>

#include "window/content/content.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

using twlauncher::App;

// Stands in for the window's output and keeps what each presentation was given. The deep copy
// gives it pixels of its own, which later paints cannot change.
struct RecordingTarget : PresentTarget {
    std::vector<QRect> rects;
    QImage last;
    void Present(const QImage& source, const QRect& rect) override {
        rects.push_back(rect);
        last = source.copy();
    }
};

class PaintingHost : public twtest::AnimatedWindowTest {
  protected:
    const QSize client{1280, 820};
    RecordingTarget target;
};

TEST_F(PaintingHost, ViewStateCopiesTheLauncherState) {
    App().setupState = twlauncher::SetupState::Busy;
    // With the download size at 0 and the part installed, the view falls back on the 777 bytes on
    // disk.
    App().stonemarkSize.store(0);
    App().stonemarkInstalled = true;
    App().stonemarkDiskBytes = 777;
    App().mosslingSize.store(55);
    App().dx12Support.store(-1);
    LauncherViewState v = BuildViewState();
    EXPECT_EQ(v.state, 2);
    EXPECT_EQ(v.stonemarkBytes, 777u);
    EXPECT_EQ(v.mosslingBytes, 55u);
    EXPECT_EQ(v.rendererName, QStringLiteral("Automatic"));
    // A support value of -1 means not known yet and 0 means no DirectX 12. The automatic choice
    // turns to DirectX 9 at 0, while an explicit DirectX12 choice is kept whatever the support
    // says.
    EXPECT_FALSE(v.dx9) << "not known yet: not DirectX 9";
    App().dx12Support.store(0);
    EXPECT_TRUE(BuildViewState().dx9);
    App().renderer.store(twlauncher::RendererChoice::DirectX12);
    EXPECT_FALSE(BuildViewState().dx9);
    EXPECT_EQ(BuildViewState().buildTag, QStringLiteral("B312"));
    App().dx12Support.store(-1);

    const LauncherViewState d;
    EXPECT_EQ(d.state, 0);
    EXPECT_TRUE(d.createShortcut && d.mosslingWanted);
    EXPECT_FALSE(d.stonemarkWanted);
}

TEST_F(PaintingHost, ViewKeyIgnoresWhatNeverFades) {
    LauncherViewState v = BuildViewState();
    const QString k = BuildViewKey(v);
    // Progress, status, scrolling and hovering change all the time; if they were in the key, each
    // change would start a fade.
    v.progress = 50;
    v.status = QStringLiteral("Downloading");
    PageScroll(PageId::Home) = 100;
    HoverKey = "tab1";
    EXPECT_EQ(BuildViewKey(v), k);
    v.checkOnly = true;
    EXPECT_NE(BuildViewKey(v), k) << "the Home page's own flags are part of it";
    CheckoutStatus.open = true;
    CheckoutStatus.itemMode = true;
    EXPECT_TRUE(BuildViewKey(v).contains(QStringLiteral("|0s|")));
    // checkOnly is flipped between two keys of the same page, so a difference could come from
    // nothing else.
    SetPage(PageId::Economy);
    v.checkOnly = false;
    const QString e = BuildViewKey(v);
    v.checkOnly = true;
    EXPECT_EQ(BuildViewKey(v), e) << "other pages ignore the Home flags";
}

TEST_F(PaintingHost, PageChangesCrossFadeButTheFirstPaintAndPrintsDoNot) {
    PaintWindow(&target, client, std::nullopt, false);
    EXPECT_FALSE(CrossFadeRunning) << "the first paint never fades";
    SetPage(PageId::Economy);
    PaintWindow(&target, client, std::nullopt, true);
    EXPECT_FALSE(CrossFadeRunning) << "a print never starts a fade ...";
    // The print of the Economy page still counts as the last view, which is why going back to Home
    // differs from it and fades.
    SetPage(PageId::Home);
    PaintWindow(&target, client, QRect(0, 0, 10, 10), false);
    EXPECT_TRUE(CrossFadeRunning);
    EXPECT_EQ(target.rects.back(), QRect(QPoint(0, 0), client)) << "a fade presents everything";
    // Moving the start 300 ms into the past ends the 220 ms fade without waiting.
    FadeStartTick = TickCount() - 300;
    CrossFadeBlit(&target);
    EXPECT_FALSE(CrossFadeRunning) << "over after 220 ms";

    // A size change drops a running fade.
    SetPage(PageId::Zenith);
    PaintWindow(&target, client, std::nullopt, false);
    EXPECT_TRUE(CrossFadeRunning);
    // The old picture has another size and can no longer be blended with the new one.
    PaintWindow(&target, QSize(640, 410), std::nullopt, false);
    EXPECT_FALSE(CrossFadeRunning);
}

TEST_F(PaintingHost, NoFadeWithAnimationsOff) {
    setenv("TW_ANIMATIONS", "0", 1);
    // The setting is cached, so the changed environment variable has no effect until the cache is
    // reset.
    ResetAnimationsEnabledCache();
    PaintWindow(&target, client, std::nullopt, false);
    SetPage(PageId::Economy);
    PaintWindow(&target, client, std::nullopt, false);
    EXPECT_FALSE(CrossFadeRunning);
}

TEST_F(PaintingHost, CrossFadeBlendsTowardsTheNewPicture) {
    PagePainters().economy = [](QPainter& g) {
        g.fillRect(QRectF(0, 60, 1280, 760), Qt::white);
        return 0.0f;
    };
    PaintWindow(&target, client, std::nullopt, false);
    const QRgb before = FrameSurface().image.pixel(640, 400);
    SetPage(PageId::Economy);
    PaintWindow(&target, client, std::nullopt, false);
    ASSERT_TRUE(CrossFadeRunning);
    // 55 of 220 ms is a quarter of the fade, and 1 - 0.421875 gives 0.578. A red of 20 fading to
    // 255 would then be about 155.
    FadeStartTick = TickCount() - 55;  // t = 0.25: eased = 1 - 0.75^3
    CrossFadeBlit(&target);
    const float eased = 1 - 0.75f * 0.75f * 0.75f;
    EXPECT_NEAR(FadeProgress, eased, 0.05f);
    const int mid = qRed(target.last.pixel(640, 400));
    // Uses the progress the blit really had, because the clock moves on between setting the start
    // and blending.
    const int expected = int(qRed(before) * (1 - FadeProgress) + 255 * FadeProgress);
    EXPECT_NEAR(mid, expected, 6);
}

TEST_F(PaintingHost, IdlePrepaintVisitsZenithAndEconomyOncePerSnapshot) {
    std::vector<int> painted;
    PagePainters().zenith = [&](QPainter&) {
        painted.push_back(3);
        return 0.0f;
    };
    PagePainters().economy = [&](QPainter&) {
        painted.push_back(6);
        return 0.0f;
    };
    SetPage(PageId::Economy);
    // Pre-painting another page registers regions of its own, so this one shows that the visible
    // page's regions come back afterwards.
    AddHitRegion(QRectF(1, 2, 3, 4), [] { return Action::Play; });
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&pixel);
    // A call paints at most one page and returns true if it did, which spreads the work over
    // several idle ticks.
    EXPECT_TRUE(PrewarmPages(g));
    EXPECT_FALSE(PrewarmPages(g)) << "the page on screen is skipped";
    EXPECT_EQ(painted, std::vector<int>{3});
    EXPECT_EQ(CurrentPage(), PageId::Economy);
    ASSERT_EQ(HitLayerOf(Layer::Page).size(), 1u) << "the page's regions are restored";
    EXPECT_EQ(HitLayerOf(Layer::Page)[0].rect, QRectF(1, 2, 3, 4));

    // New content makes the earlier pre-paint stale, so both pages are due again; from Home
    // neither is on screen, which takes two calls.
    PublishContent(std::make_shared<Content>());
    SetPage(PageId::Home);
    EXPECT_TRUE(PrewarmPages(g));
    EXPECT_TRUE(PrewarmPages(g));
    EXPECT_FALSE(PrewarmPages(g));
    EXPECT_EQ(painted, (std::vector<int>{3, 3, 6}));

    // Publishing again leaves pages to paint, so the false result comes from the open overlay and
    // not from a lack of work.
    PublishContent(std::make_shared<Content>());
    ItemOverlayId = "x";
    EXPECT_FALSE(PrewarmPages(g)) << "nothing while an overlay is open";
}

}  // namespace
}  // namespace lodestar
