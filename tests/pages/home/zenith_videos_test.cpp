// The Zenith videos carousel: wrapping and direction, only three videos, the automatic advance
// and its holds, cached slides and the video's address.
#include "pages/home/zenith_videos.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/pages/home/zenith_test_support.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/dropdown.h"

namespace lodestar {
namespace {

using twtest::Member;
using twtest::ParsedJson;

// Drives the carousel through its click functions, page clicks and VideoCarouselAnimationRect,
// then reads the index and timestamps in ZenithState. That last function does more than report a
// rectangle: when the waiting time is over and nothing holds the carousel, the call itself moves
// to the next video. Time is simulated by moving the stored timestamps back, so no test sleeps.
// Animations are switched on for the whole fixture, after the base set-up, and the setting is
// removed again before the base tear-down.
class ZenithVideos : public twtest::ZenithTest {
  protected:
    void SetUp() override {
        ZenithTest::SetUp();
        setenv("TW_ANIMATIONS", "1", 1);
        ResetAnimationsEnabledCache();
    }
    void TearDown() override {
        unsetenv("TW_ANIMATIONS");
        ResetAnimationsEnabledCache();
        ZenithTest::TearDown();
    }
};

TEST_F(ZenithVideos, ArrowsWrapAndSlideTheRightWay) {
    twtest::PaintFrame();
    struct Step {
        Action (*click)();
        std::uint64_t index, previous;
    };
    // From video 0, back wraps to 2, forward wraps to 0 and forward again gives 1. The previous
    // index must name the video just left, as the slide needs both ends of the move.
    const Step steps[] = {{PreviousVideo, 2, 0}, {NextVideo, 0, 2}, {NextVideo, 1, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.click(), Action::Repaint);
        EXPECT_EQ(ZenithState.videoIndex, s.index);
        EXPECT_EQ(ZenithState.previousVideoIndex, s.previous);
    }
    // Clicks reach the arrows before the video area that holds them.
    EXPECT_EQ(ClickPage(850 + 5, 241.5 + 5), Action::Repaint);
    EXPECT_EQ(ZenithState.videoIndex, 0u);
    // The current video's own thumbnail changes nothing.
    const std::uint64_t started = ZenithState.transitionStartMs;
    EXPECT_EQ(SelectVideo(0)(), Action::Repaint);
    // An unchanged start time means that choosing the current video does not replay the slide.
    EXPECT_EQ(ZenithState.transitionStartMs, started);
}

TEST_F(ZenithVideos, OnlyTheFirstThreeVideosShow) {
    EditZenith([](Json& z) {
        Json& videos = Member(z, "videos");
        videos.items.push_back(videos.At(0));
        // The copy gets its own title, since the first video's title would be found whether or not
        // the fourth is drawn.
        Member(videos.items.back(), "title") = ParsedJson("\"Fourth\"");
    });
    PaintRecorded();
    EXPECT_EQ(Recorded().FindText(QStringLiteral("Fourth")), nullptr);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_GE(RegionIndex(Layer::Page, VideoThumbRect(QRectF(12, 72, 1256, 423), i)), 0);
    }
    // Three thumbnails of 110.22 and two gaps of 14 take 358.67 of the 400 width; half of the
    // remaining 41.33 is the left margin, so the first starts at about 862.67.
    EXPECT_TRUE(twtest::SameRect(VideoThumbRect(QRectF(12, 72, 1256, 423), 0),
                                 QRectF(842 + (400 - 3 * 110.22222 - 28) / 2, 387, 110.22222, 62)));
    NextVideo();
    NextVideo();
    NextVideo();
    // The third step returns to 0; counting the fourth video would have ended at 3.
    EXPECT_EQ(ZenithState.videoIndex, 0u);
}

TEST_F(ZenithVideos, AdvancesAfterEightSecondsUnlessHeld) {
    twtest::PaintFrame();
    const std::uint64_t now = TickCount();
    // Sets how long ago the last change and the last slide began, measured from one fixed reading
    // of the clock.
    auto wait = [&](std::uint64_t sinceChange, std::uint64_t sinceTransition) {
        ZenithState.lastChangeMs = now - sinceChange;
        ZenithState.transitionStartMs = now - sinceTransition;
    };
    wait(7000, 7000);
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF());
    EXPECT_EQ(ZenithState.videoIndex, 0u);

    wait(8100, 8100);
    ZenithState.videoHovered = true;
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF());
    EXPECT_EQ(ZenithState.videoIndex, 0u) << "held under the pointer";
    ZenithState.videoHovered = false;

    ItemOverlayId = "ember-crown";
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF());
    ItemOverlayId.clear();
    EXPECT_EQ(ZenithState.videoIndex, 0u);

    // With every hold lifted, this call advances and returns the area to redraw: 16 beyond the
    // video on the left, top and right.
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF(842 - 16, 130, 432, 357));
    EXPECT_EQ(ZenithState.videoIndex, 1u);
    EXPECT_EQ(ZenithState.previousVideoIndex, 0u);

    PageScroll(PageId::Zenith) = 100;
    // The area would run from 30 to 387 after scrolling by 100, and the top bar cuts it at 60,
    // leaving 327.
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF(826, 60, 432, 327));

    setenv("TW_ANIMATIONS", "0", 1);
    ResetAnimationsEnabledCache();
    wait(9000, 9000);
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF());
    EXPECT_EQ(ZenithState.videoIndex, 1u) << "never advances with animations off";
}

TEST_F(ZenithVideos, SlidesAreCachedByContentAndIndex) {
    twtest::PaintFrame();
    const std::string content = ContentCacheKey();
    EXPECT_TRUE(RenderCacheHas("slide|" + content + "|0|400x225"));
    NextVideo();
    // Places the paint 200 ms into the change instead of at its very start.
    ZenithState.transitionStartMs = TickCount() - 200;
    twtest::PaintFrame();
    EXPECT_TRUE(RenderCacheHas("slide|" + content + "|1|400x225"));
}

TEST_F(ZenithVideos, VideoAreaOpensOnlySiteAddresses) {
    twtest::PaintFrame();
    // The point (1042, 206) is in the video area but above the arrows, which start at 241.5.
    EXPECT_EQ(ClickPage(842 + 200, 146 + 60), Action::OpenLink);
    EXPECT_EQ(PendingLinkUrl(),
              QStringLiteral("https://tamblewick.example/videos/zenith-gardens/"));
    EditZenith([](Json& z) {
        // The host is still the site's; the plain http scheme alone must be enough to refuse it.
        Member(Member(z, "videos").items[0], "url") = ParsedJson("\"http://tamblewick.example/x\"");
    });
    twtest::PaintFrame();
    EXPECT_EQ(ClickPage(842 + 200, 146 + 60), Action::None);
}

TEST_F(ZenithVideos, OneVideoHasNoArrowsAndNoAdvance) {
    EditZenith([](Json& z) { Member(z, "videos").items.resize(1); });
    PaintRecorded();
    EXPECT_EQ(Recorded().FindWidget(QStringLiteral("RoundArrowButton")), nullptr);
    // Well past the eight seconds, so the carousel stays put because there is no second video and
    // not because it is still waiting.
    ZenithState.lastChangeMs = TickCount() - 9000;
    EXPECT_EQ(VideoCarouselAnimationRect(), QRectF());
    EXPECT_EQ(ZenithState.videoIndex, 0u);
}

}  // namespace
}  // namespace lodestar
