// The animation clock and the frame tick: hover glows, the Home carousels, the Zenith animated
// regions and live widgets, redrawn between paints without a full repaint.
//
// Index:
//   AnimationsEnabled, AnimationClock   the one switch for motion and the painters' phase
//   TickCount                           milliseconds of a monotonic clock (GetTickCount64)
//   EnsureAnimationTimer, AnimateFrame, TickAnimations, DrawAnimatedLayer
//   BannerFadeProgress, PageFadeProgress
//   AnimationTime, LastTickTime, HomeTicked
//   CarouselFacts                       lengths the Home page installs (leader cards, slides)
//   ZenithAnimationRects                the Zenith page's two animated regions
#pragma once

#include <QRectF>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace lodestar {

// Milliseconds since an arbitrary start, monotonic.
std::uint64_t TickCount();

// False only when the desktop's animation setting is known and off (GNOME enable-animations;
// TW_ANIMATIONS=0/1 overrides). Read once and cached.
bool AnimationsEnabled();
// Forgets the cached answer (tests change TW_ANIMATIONS).
void ResetAnimationsEnabledCache();
// Seconds within the current hour, or the fixed 4.2 when animations are off.
float AnimationClock();

// Starts timer 1 at 16 ms when the window exists and the timer is not running.
void EnsureAnimationTimer();
// One animation step of timer 1.
void AnimateFrame();
// Advances the clock, the carousels and HoverProgress; appends logical rectangles to redraw;
// true while animation must go on.
bool TickAnimations(std::vector<QRectF>& dirty, bool active);
// Draws the hot widgets that meet the logical rectangle c.
void DrawAnimatedLayer(QPainter& g, const QRectF& c);

float BannerFadeProgress();
float PageFadeProgress();

extern std::uint64_t LastTickTime;
extern float AnimationTime;
extern bool HomeTicked;

// What the tick asks the Home page (empty: no cards, no slides).
struct CarouselFacts {
    std::function<std::size_t()> leaderCardCount;   // LeaderCards().size()
    std::function<std::size_t()> bannerSlideCount;  // HomeBannerSlides().size()
    std::string leaderCardHoverKey;                 // LeaderCardHoverKey
};
CarouselFacts& Carousels();

// The Zenith page's animated regions (empty functions give empty rectangles).
struct ZenithAnimationRectTable {
    std::function<QRectF()> zenith;                            // ZenithAnimationRect
    std::function<QRectF()> videoCarousel;                     // VideoCarouselAnimationRect
    std::function<float(QPainter&, const QRectF*)> paintHero;  // PaintZenithHero
};
ZenithAnimationRectTable& ZenithAnimationRects();

// Back to the start state (tests).
void ResetAnimationState();

}  // namespace lodestar
