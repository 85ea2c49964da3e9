/*
 * Advances the launcher's animations and repaints only the parts of the window that moved. On each
 * tick AnimateFrame paints the Zenith and video regions, then has TickAnimations move the clock,
 * carousels and hover values and collect dirty rectangles in logical units. Each of those is
 * restored from the static surface, gets its hot widgets drawn on top by DrawAnimatedLayer, and is
 * presented. Hover state is shared through HoverKey, HoverPressed, HoverProgress and the hot
 * widget list. AnimationTime moves only in TickAnimations, and the fades are measured against it,
 * so they pause whenever it does.
 */
#include "window/animation.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "window/desktop_settings.h"
#include "window/frame_drawing.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/easing.h"
#include "window/toolkit/paint_thread.h"

namespace lodestar {

// Zero means that no tick has happened yet, which makes the first step 0 seconds long.
std::uint64_t LastTickTime = 0;
float AnimationTime = 0;
bool HomeTicked = false;

namespace {

// -1 until asked, then 0 or 1; asked from the paint thread and the pictures drawn beside it.
std::atomic<int> g_animationsEnabled{-1};

// A non-empty TW_ANIMATIONS wins over the desktop setting: "0" turns animations off, any other
// text turns them on.
bool QueryAnimationsEnabled() {
    if (const char* env = std::getenv("TW_ANIMATIONS"); env && *env) {
        return std::string(env) != "0";
    }
    // A failed query counts as on.
    return DesktopAnimationSetting().value_or(true);
}

// Logical rectangle -> device rectangle clipped to the surface; empty when nothing is left.
QRect ToDevice(const QRectF& r, float s, int surfaceW, int surfaceH) {
    // Rounds outwards so that partly covered edge pixels are included. At scale 1.25, x 10 and
    // width 10 span 12.5 to 25 and give left 12, width 13; on a surface 20 wide the width is cut
    // to 8.
    const int left = std::max(0, int(std::floor(r.x() * s)));
    const int top = std::max(0, int(std::floor(r.y() * s)));
    const int right = std::min(int(std::ceil((r.x() + r.width()) * s)), surfaceW);
    const int bottom = std::min(int(std::ceil((r.y() + r.height()) * s)), surfaceH);
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

std::uint64_t TickCount() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool AnimationsEnabled() {
    int known = g_animationsEnabled.load(std::memory_order_acquire);
    if (known < 0) {
        // The desktop's settings are read by one thread at a time.
        static std::mutex asking;
        std::lock_guard<std::mutex> lock(asking);
        // Asked again under the lock, since another thread may have stored the answer while this
        // one waited.
        known = g_animationsEnabled.load(std::memory_order_acquire);
        if (known < 0) {
            known = QueryAnimationsEnabled() ? 1 : 0;
            g_animationsEnabled.store(known, std::memory_order_release);
        }
    }
    return known == 1;
}

void ResetAnimationsEnabledCache() { g_animationsEnabled.store(-1, std::memory_order_release); }

float AnimationClock() {
    // With animations off, a fixed time gives the same still picture on every paint.
    if (!AnimationsEnabled()) return 4.2f;
    // Wraps every hour, from 3599.999 back to 0, which keeps the float fine enough for
    // milliseconds.
    return float(TickCount() % 3600000) / 1000.0f;
}

CarouselFacts& Carousels() {
    static CarouselFacts facts;
    return facts;
}

ZenithAnimationRectTable& ZenithAnimationRects() {
    static ZenithAnimationRectTable table;
    return table;
}

void EnsureAnimationTimer() {
    WindowState& w = Win();
    if (!w.mainWindow || w.animationTimerOn) return;
    w.animationTimerOn = true;
    w.timerPeriod = 16;
    w.mainWindow->SetAnimationTimer(16);
}

float BannerFadeProgress() {
    const HomeCarousels& c = HomeCarousel;
    if (c.bannerIndex == c.previousBannerIndex) return 1;
    // A half-second fade: a switch at 10.0 gives 0.5 at 10.25. The previous index stays different
    // after the fade, so the cap is what holds the result at 1.
    return std::min(1.0f, 2.0f * (AnimationTime - c.bannerSwitchTime));
}

float PageFadeProgress() {
    const HomeCarousels& c = HomeCarousel;
    if (c.leaderSlideIndex == c.previousLeaderSlideIndex) return 1;
    return std::min(1.0f, (AnimationTime - c.leaderSwitchTime) / 0.6f);
}

// Returns whether something is still moving and adds the logical rectangles to repaint to dirty.
// Hover values ease even when active is false; the carousels and AnimationTime stand still then.
bool TickAnimations(std::vector<QRectF>& dirty, bool active) {
    const std::uint64_t now = TickCount();
    // The step is capped, so after a three-second stall animations move on by 0.1 s and do not
    // jump.
    const float dt = LastTickTime == 0 ? 0.0f : std::min(float(now - LastTickTime) / 1000.0f, 0.1f);
    LastTickTime = now;
    const bool running = active && AnimationsEnabled();
    if (running) AnimationTime += dt;
    bool result = false;

    const bool homeNow = CurrentPage() == PageId::Home && running;
    const bool homeBefore = HomeTicked;
    HomeTicked = homeNow;
    if (homeNow) {
        HomeCarousels& c = HomeCarousel;
        const CarouselFacts& facts = Carousels();
        const std::size_t n = facts.leaderCardCount ? facts.leaderCardCount() : 0;
        if (!facts.leaderCardHoverKey.empty() && HoverKey == facts.leaderCardHoverKey &&
            PageFadeProgress() >= 1) {
            // Moving the switch time along with the clock freezes the time left, so a card hovered
            // 3 s into its 8 s still has 5 s afterwards. This waits until the fade is done, or the
            // fade would freeze halfway.
            c.leaderSwitchTime += dt;
        } else if (n > 1 && AnimationTime - c.leaderSwitchTime >= 8) {
            c.previousLeaderSlideIndex = c.leaderSlideIndex;
            c.leaderSlideIndex = (c.leaderSlideIndex + 1) % n;
            c.leaderSwitchTime = AnimationTime;
        }
        const std::size_t m = facts.bannerSlideCount ? facts.bannerSlideCount() : 0;
        // Coming back to Home, or resuming there after a pause, restarts the banner at its first
        // slide with a full period.
        if (!homeBefore) {
            if (c.bannerIndex != 0) {
                c.previousBannerIndex = c.bannerIndex;
                c.bannerIndex = 0;
            }
            c.bannerSwitchTime = AnimationTime;
        }
        // Equal indexes make BannerFadeProgress report a finished fade, so no missing slide is
        // faded from.
        if (m < 2) {
            c.bannerIndex = 0;
            c.previousBannerIndex = 0;
        } else if (HoverKey == "banner" && BannerFadeProgress() >= 1) {
            c.bannerSwitchTime += dt;
        } else if (AnimationTime - c.bannerSwitchTime >= 4.5f) {
            // The slide count may have shrunk since the last tick: with index 4 and 3 slides left,
            // the previous index becomes 1 and the new one 2.
            c.previousBannerIndex = c.bannerIndex % m;
            c.bannerIndex = (c.bannerIndex + 1) % m;
            c.bannerSwitchTime = AnimationTime;
        }
    }

    // Hover values ease towards the hover key's widget.
    std::vector<std::string> painted;
    for (const HotWidget& w : HotWidgets()) {
        if (!w.key.empty()) painted.push_back(w.key);
    }
    auto isPainted = [&](const std::string& key) {
        return std::find(painted.begin(), painted.end(), key) != painted.end();
    };
    const bool enabled = AnimationsEnabled();
    for (auto it = HoverProgress.begin(); it != HoverProgress.end();) {
        const bool inW = isPainted(it->first);
        const float target = (it->first == HoverKey && inW) ? 1.0f : 0.0f;
        float& value = it->second;
        if (value != target) {
            if (!enabled) {
                value = target;
            } else if (value < target) {
                // Fading in takes 0.14 s and fading out 0.22 s. The min and max land exactly on
                // the target, which the equality tests below rely on.
                value = std::min(value + dt / 0.14f, target);
            } else {
                value = std::max(value - dt / 0.22f, target);
            }
        }
        if (value != target) result = true;
        // An entry goes only when it has faded out and its widget is no longer on the page.
        if (value == 0.0f && !inW) {
            it = HoverProgress.erase(it);
        } else {
            ++it;
        }
    }
    if (!HoverKey.empty() && isPainted(HoverKey) && !HoverProgress.count(HoverKey)) {
        // A newly hovered widget starts at 0 and eases from the next tick on; with animations off
        // it starts fully lit.
        HoverProgress[HoverKey] = enabled ? 0.0f : 1.0f;
        result = true;
    }

    const float scroll = PageScroll(CurrentPage());
    for (HotWidget& w : HotWidgets()) {
        bool changed = false;
        if (!w.key.empty()) {
            const float h = GetHoverProgress(w);
            const bool p = w.key == HoverKey && HoverPressed;
            if (std::fabs(h - w.hover) > 0.001f || p != w.pressed) {
                w.hover = h;
                w.pressed = p;
                changed = true;
            }
        }
        if (w.liveValue) {
            const std::int64_t v = w.liveValue();
            if (v != w.lastValue) {
                w.lastValue = v;
                changed = true;
            }
            // A live value can change at any time, so its widget keeps the animation going even
            // when this tick found no change.
            if (running) result = true;
        }
        if (!changed) continue;
        QRectF r = w.paintRect;
        if (w.scrollsWithPage) {
            // Cuts the rectangle to the scrolling area between 60 and 820. With y 100, height 50
            // and scroll 70, the widget covers 30 to 80 and only 60 to 80 is repainted.
            const float top = std::max(60.0f, float(r.y()) - scroll);
            const float bottom = std::min(820.0f, float(r.y() + r.height()) - scroll);
            if (top >= bottom) continue;
            r = QRectF(r.x(), top, r.width(), bottom - top);
        }
        dirty.push_back(r);
    }
    return result;
}

void DrawAnimatedLayer(QPainter& g, const QRectF& c) {
    if (c.width() <= 0 || c.height() <= 0 || HotWidgets().empty()) return;
    PinContentForPaint();
    SetQualityModes(g);
    g.save();
    g.setClipRect(c, Qt::IntersectClip);
    const float scroll = PageScroll(CurrentPage());
    for (const HotWidget& w : HotWidgets()) {
        QRectF r = w.paintRect;
        if (w.scrollsWithPage) r.translate(0, -scroll);
        // Skips widgets that do not overlap c; touching edges do not count as overlap.
        if (!(c.x() + c.width() > r.x() && r.y() < c.y() + c.height() &&
              c.x() < r.x() + r.width() && c.y() < r.y() + r.height())) {
            continue;
        }
        g.save();
        if (w.scrollsWithPage) {
            // Clipped before the scroll is applied, so the area stays fixed in the window. The
            // translation is multiplied in front and thus acts in logical units, before the scale.
            g.setClipRect(QRectF(0, 60, 1280, 760), Qt::IntersectClip);
            g.setWorldTransform(QTransform::fromTranslate(0, -scroll) * g.worldTransform());
        }
        float hover = 0;
        bool pressed = false;
        if (!w.key.empty()) {
            hover = GetHoverProgress(w);
            pressed = w.key == HoverKey && HoverPressed;
        }
        if (w.painter) w.painter(g, SmoothStep(hover), pressed);
        g.restore();
    }
    g.restore();
}

void AnimateFrame() {
    WindowState& win = Win();
    LauncherWindow* window = win.mainWindow;
    Surface& frame = FrameSurface();
    Surface& stat = StaticSurface();
    if (!frame.HasBitmap() || !stat.HasBitmap() || !window || window->isMinimized() ||
        !window->isVisible()) {
        win.animating = false;
        return;
    }
    // During a resize the frame still has the old size. This tick is skipped with animating left
    // as it is.
    if (window->size() != frame.image.size()) return;

    const float s = UiScale();
    std::vector<QRect> presented;
    auto paintRegion = [&](const QRectF& logical) {
        if (logical.width() <= 0) return;
        const QRect d = ToDevice(logical, s, frame.width(), frame.height());
        if (d.isEmpty()) return;
        // The lambda uses locals by reference, so it must have finished by the time
        // RunOnPaintThread returns.
        RunOnPaintThread([&] {
            QPainter g(&frame.image);
            g.setClipRect(d);
            g.setWorldTransform(QTransform::fromScale(s, s));
            PaintAnimatedRegion(g, logical);
        });
        presented.push_back(d);
    };
    const ZenithAnimationRectTable& z = ZenithAnimationRects();
    paintRegion(z.zenith ? z.zenith() : QRectF());
    paintRegion(z.videoCarousel ? z.videoCarousel() : QRectF());

    const std::uint64_t now = TickCount();
    const std::uint64_t idle = now - win.lastInputTick;
    bool active = true;
    // Animations rest after 20 s without input when the window is in the background, and after 120
    // s even when it is active.
    if (idle >= 20000 && (!window->isActiveWindow() || idle >= 120000)) active = false;

    std::vector<QRectF> dirty;
    win.animating = TickAnimations(dirty, active);
    RunOnPaintThread([&] {
        for (const QRectF& r : dirty) {
            const QRect d = ToDevice(r, s, frame.width(), frame.height());
            if (d.isEmpty()) continue;
            QPainter g(&frame.image);
            // Source mode replaces the pixels. Blending would leave the last tick's widgets
            // underneath, and translucent hover effects would build up.
            g.setCompositionMode(QPainter::CompositionMode_Source);
            g.drawImage(d, stat.image, d);
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
            g.setClipRect(d);
            g.setWorldTransform(QTransform::fromScale(s, s));
            // Converted back from device pixels, so the layer also covers the edge pixels that
            // ToDevice added and the restore has just wiped.
            DrawAnimatedLayer(g, QRectF(d.x() / s, d.y() / s, d.width() / s, d.height() / s));
            presented.push_back(d);
        }
    });
    if (!presented.empty() || CrossFadeRunning) {
        // A running cross-fade needs a new blit on every tick, even with nothing dirty, and it
        // takes the place of presenting single rectangles.
        if (CrossFadeRunning) {
            CrossFadeBlit(window);
        } else {
            for (const QRect& d : presented) window->Present(frame.image, d);
        }
    }
}

// The next tick then counts as the first one, and the animation setting is asked for again.
void ResetAnimationState() {
    LastTickTime = 0;
    AnimationTime = 0;
    HomeTicked = false;
    ResetAnimationsEnabledCache();
}

}  // namespace lodestar
