/*
 * Draws the video carousel and runs its timing on the state kept in ZenithState. SelectVideoSlide
 * is where a change of slide starts: it records the old and new index and the start time, and the
 * arrow, thumbnail and timer paths go through it. DrawVideosCard works out from that time how far
 * the slide has moved and composes cached renders of the frame, the slides and the controls.
 * Posters those renders still lack are prepared first, either by that call or ahead of it through
 * PrepareVideoPictures. VideoCarouselAnimationRect is polled between paints: it advances the
 * carousel when due and returns the area to repaint while a slide moves.
 */
#include "pages/home/zenith_videos.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <string>

#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/dropdown.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/easing.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// With the height of 62 in VideoThumbRect this keeps the 16:9 shape of the 400 x 225 video area.
constexpr float kThumbWidth = 110.22222f;
// The thumbnail width plus a gap of 14; VideoThumbRect writes that gap out again, so the two
// change together.
constexpr float kThumbPitch = 124.22222f;

const Json& Video(std::uint64_t index) {
    return GetContentDoc(ContentDoc::Zenith).Get("videos").At(index);
}

QString VideoText(const Json& video, const char* key) {
    return WidenUtf8(video.Get(key).AsString());
}

// While one of these is open, VideoCarouselAnimationRect returns early, so the carousel neither
// advances by itself nor asks for a repaint.
bool SomethingOpen() {
    return !ItemOverlayId.empty() || CheckoutStatus.open || !ZenithState.selectedPerkKey.empty() ||
           !OpenDropdownKey.empty();
}

// Intersects with the clip already set instead of replacing it. The clip stays on the painter, so
// callers hold a StateGuard around it.
void ClipRounded(QPainter& g, const QRectF& rect, float radius) {
    g.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
}

// The arrows, the thumbnails and their captions.
void DrawVideoControls(QPainter& g, const QRectF& layout, std::uint64_t n,
                       std::uint64_t currentIndex) {
    DrawRoundArrowButton(g, VideoArrowRect(layout, false), false);
    DrawRoundArrowButton(g, VideoArrowRect(layout, true), true);
    for (std::uint64_t i = 0; i < n; ++i) {
        const QRectF thumb = VideoThumbRect(layout, i);
        const Json& video = Video(i);
        if (!DrawImageCoverRounded(g, video.Get("poster").AsString(), thumb, 5, 0.5f)) {
            // Without a drawable poster the thumbnail gets a blue glow, so it still shows as a
            // place to click.
            FillRoundRectRadialGlow(g, thumb, 5, float(thumb.center().x()),
                                    float(thumb.y() + 0.55 * thumb.height()),
                                    float(0.7 * thumb.width()), float(0.8 * thumb.height()),
                                    {{0, 0xFF1E76BE}, {0.55f, 0xFF09386C}, {1, 0xFF041C3A}});
        }
        const bool current = i == currentIndex;
        if (current) {
            DrawGoldRing(g, GrowRect(thumb, 2), 6, 2);
        } else {
            // The other thumbnails are dimmed by a translucent layer, so the current one stands
            // out by brightness as well as by its ring.
            FillRoundRect(g, thumb, 5, 0x72030E20);
            StrokeRoundedRect(g, thumb, 5, 0x723DE9FF, 1);
        }
        DrawTextInRect(g, VideoText(video, "title"), *TrebuchetFont(12, current),
                       // Within the 124-unit pitch, so neighbouring captions never touch.
                       QRectF(thumb.x() - 6, thumb.y() + 66, 122.22222, 16),
                       current ? GoldDeep : Palette.TextMuted, AlignCenter, AlignNear, false);
    }
}

}  // namespace

QRectF VideoAreaRect(const QRectF& layout) {
    // Leaves 26 units between the area and the layout's right edge (426 - 400).
    return QRectF(layout.x() + layout.width() - 426, layout.y() + 74, 400, 225);
}

QRectF VideoThumbRect(const QRectF& layout, std::uint64_t index) {
    const QRectF area = VideoAreaRect(layout);
    const float n = float(VideoCount());
    // Centres the row in the 400 units of the area. With three videos the row is 3 x 110.22 + 2 x
    // 14 = 358.67 wide, so it starts 20.67 in and the second thumbnail lies 124.22 further right.
    const float x =
        float(area.x()) + (400 - n * kThumbWidth - (n - 1) * 14) / 2 + float(index) * kThumbPitch;
    return QRectF(x, area.y() + 241, kThumbWidth, 62);
}

QRectF VideoArrowRect(const QRectF& layout, bool next) {
    const QRectF area = VideoAreaRect(layout);
    // Both arrows keep 8 units from their side (358 + 34 = 392 of 400) and are centred in height:
    // (225 - 34) / 2 = 95.5.
    return QRectF(area.x() + (next ? 358 : 8), area.y() + 95.5, 34, 34);
}

// Every measure comes from the width, so the rectangle has to be square for the triangle to sit
// right in the disc.
void DrawPlayGlyph(QPainter& g, const QRectF& rect) {
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float s = float(rect.width());
    DrawGlow(g, rect, s / 2, 0xB2FFD54A, 0.18f * s);
    StateGuard guard(g);
    g.setBrush(PathGradientBrush(rect.center(), s / 2, s / 2, QPointF(x + 0.38f * s, y + 0.32f * s),
                                 {{0, 0xFFB0740E}, {0.55f, 0xFFF6C33A}, {1, 0xFFFFF4BE}}));
    g.setPen(MakePen(0xFF7A4C06, 2));
    g.drawEllipse(rect);
    QPainterPath triangle;
    // The triangle spans 0.41 to 0.75 of the width. Its box lies right of the middle, but its
    // centre of mass, at about 0.52, is close to it, so it looks centred.
    triangle.moveTo(x + 0.41f * s, y + 0.29f * s);
    triangle.lineTo(x + 0.41f * s, y + 0.71f * s);
    triangle.lineTo(x + 0.75f * s, y + 0.5f * s);
    triangle.closeSubpath();
    // Without this the triangle would get the disc's brown outline too.
    g.setPen(Qt::NoPen);
    g.setBrush(ToQColor(Palette.Umber));
    g.drawPath(triangle);
}

void DrawVideoCard(QPainter& g, const Json& video, const QRectF& rect) {
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float w = float(rect.width());
    const float h = float(rect.height());
    if (!DrawImageCoverRounded(g, video.Get("poster").AsString(), rect, 7, 0.5f)) {
        DrawBannerButton(g, rect, 7, QString(), 34);
    }
    {
        StateGuard guard(g);
        // The shade is a plain rectangle; the clip keeps it from squaring off the card's rounded
        // bottom corners.
        ClipRounded(g, rect, 7);
        const QRectF shade(x, y + 0.66f * h, w, 0.34f * h);
        g.fillRect(shade, LinearGradientBrush(shade, GradientDirection::TopToBottom,
                                              {{0, 0x00030E20}, {1, 0xE5030E20}}));
    }
    DrawPlayGlyph(g, QRectF(x + 12, y + h - 50, 38, 38));
    // On a 400-unit card the title runs from 60 to at most 310, and the chip ends at 388, so a
    // chip up to 78 wide stays clear of it.
    DrawHeadline(g, VideoText(video, "title"), 16, x + 60, y + h - 39, w - 150, true);
    const QString chip = QStringLiteral("\u25b6 ") + VideoText(video, "duration");
    const QFont& font = *TrebuchetFont(12, true);
    // The chip grows with the duration text, with 9 units of room on each side.
    const float chipWidth = MeasureTextWidth(chip, font) + 18;
    const QRectF chipRect(x + w - chipWidth - 12, y + h - 42, chipWidth, 22);
    FillRoundRectBordered(g, chipRect, 11, 0xE003122A, 0xCCFFD54A, 1);
    DrawTextInRect(g, chip, font, chipRect, GoldDeep, AlignCenter, AlignCenter, false);
}

namespace {

// The content key is part of it, so a slide is rendered anew when that key changes.
std::string SlideKey(std::uint64_t index) {
    return "slide|" + ContentCacheKey() + "|" + std::to_string(index);
}

// One render per current video, because the gold ring and the highlighted caption move with it.
std::string ControlsKey(std::uint64_t current) {
    return "video-controls|" + std::to_string(current);
}

// Measured from the area's top, the arrows begin at 95.5 and the captions end at 241 + 66 + 16 =
// 323, both within this rectangle's 90 to 330.
QRectF ControlsRect(const QRectF& area) { return QRectF(area.x(), area.y() + 90, 400, 240); }

// The posters of the slides and thumbnails about to be rendered, decoded and scaled side by side
// (nothing when every render is cached).
void PreparePosters(const QPainter& g, const QRectF& layout,
                    const std::vector<std::uint64_t>& slides) {
    const std::uint64_t n = VideoCount();
    const ZenithPageState& z = ZenithState;
    const QRectF area = VideoAreaRect(layout);
    std::vector<std::string> posters;
    std::vector<QRectF> boxes;
    for (std::uint64_t index : slides) {
        // The key and size must match those DrawVideoSlide uses, or this check would look for a
        // different render than the one drawn.
        if (HasCachedRender(g, SlideKey(index), QRectF(QPointF(), area.size()))) continue;
        posters.push_back(Video(index).Get("poster").AsString());
        boxes.push_back(QRectF(QPointF(), area.size()));
    }
    // Key, rectangle and the margin of 8 repeat the DrawCachedGlow call in DrawVideosCard and must
    // change with it. The controls are one render, so a miss needs every thumbnail's poster.
    if (n >= 2 && !HasCachedGlow(g, ControlsKey(z.videoIndex), ControlsRect(area), 8)) {
        for (std::uint64_t i = 0; i < n; ++i) {
            posters.push_back(Video(i).Get("poster").AsString());
            boxes.push_back(VideoThumbRect(layout, i));
        }
    }
    if (posters.empty()) return;
    // posters and boxes are filled in step, so k picks the box for the same poster. boxes is
    // captured by reference, which makes the callback valid only while this function runs.
    PreparePicturesAhead(g, posters, [&boxes](const QImage& image, std::size_t k) {
        return CoverRequest(image, boxes[k], 0.5f);
    });
}

}  // namespace

void DrawVideoSlide(QPainter& g, std::uint64_t index, const QRectF& rect) {
    // The slide is rendered at the origin, so its place on the page is not part of the cache entry
    // and a moving slide reuses one picture.
    const QRectF home(0, 0, rect.width(), rect.height());
    const QImage* image = GetCachedRender(
        g, SlideKey(index), home,
        [index](QPainter& c, const QRectF& r) { DrawVideoCard(c, Video(index), r); });
    DrawImagePixelAligned(g, image, rect.topLeft());
}

namespace {

// How far the slide in view has pushed the one before it out, eased (1: done).
float SlideProgress() {
    const float elapsed = float(TickCount() - ZenithState.transitionStartMs);
    // A slide takes 450 ms. With animations off the progress is 1 at once, so the new slide simply
    // replaces the old one.
    const float p = AnimationsEnabled() ? std::min(1.0f, elapsed / 450.0f) : 1.0f;
    return SmoothStep(p);
}

}  // namespace

void PrepareVideoPictures(const QPainter& g, const QRectF& layout) {
    const std::uint64_t n = VideoCount();
    const ZenithPageState& z = ZenithState;
    if (n == 0 || z.videoIndex >= n) return;  // the card puts the index right as it draws
    // The same test as in DrawVideosCard, so the posters prepared here are those of the slides it
    // will draw: two during a transition, otherwise one.
    const bool sliding = SlideProgress() < 1 && z.previousVideoIndex < n;
    PreparePosters(g, layout,
                   sliding ? std::vector<std::uint64_t>{z.previousVideoIndex, z.videoIndex}
                           : std::vector<std::uint64_t>{z.videoIndex});
}

void DrawVideosCard(QPainter& g, const QRectF& layout) {
    const std::uint64_t n = VideoCount();
    if (n == 0) return;
    ZenithPageState& z = ZenithState;
    // The count can drop below a stored index: index 2 with only two videos goes back to 0.
    if (z.videoIndex >= n) z.videoIndex = 0;
    const QRectF area = VideoAreaRect(layout);
    // Drawn before the slides, which cover its middle and leave a gold border 4 units wide.
    const QRectF frame = GrowRect(area, 4);
    DrawCachedGlow(
        g, "video-frame", frame,
        [](QPainter& c, const QRectF& r) {
            DrawGlow(c, r, 10, 0x72FFD54A, 10);
            FillRoundRectGradient(c, r, 10, {{0, 0xFFFFF0A0}, {0.5f, 0xFFF6C33A}, {1, 0xFFB0740E}},
                                  1);
            StrokeRoundedRect(c, r, 10, 0xFF7A4C06, 1.5f);
        },
        12);

    const float e = SlideProgress();
    const bool sliding = e < 1 && z.previousVideoIndex < n;
    PreparePosters(g, layout,
                   sliding ? std::vector<std::uint64_t>{z.previousVideoIndex, z.videoIndex}
                           : std::vector<std::uint64_t>{z.videoIndex});
    if (sliding) {
        StateGuard guard(g);
        // Both slides reach outside the area while they move; the clip hides those parts and keeps
        // the corners rounded.
        ClipRounded(g, area, 7);
        // The modulo makes the step from the last video to the first count as forward: of three, 2
        // to 0 moves left, while 0 to 2 moves right. With two videos either change is forward.
        const bool forward = z.videoIndex == (z.previousVideoIndex + 1) % n;
        // Halfway through a forward change e is 0.5 and shift is -200: the old slide is half out
        // on the left and the new one starts at +200, edge to edge with it.
        const float shift = forward ? -400 * e : 400 * e;
        DrawVideoSlide(g, z.previousVideoIndex, area.translated(shift, 0));
        DrawVideoSlide(g, z.videoIndex, area.translated(shift + (forward ? 400 : -400), 0));
    } else {
        DrawVideoSlide(g, z.videoIndex, area);
    }
    if (n < 2) return;
    // The arrows and the thumbnail row depend on the content and the current video only.
    const QRectF controls = ControlsRect(area);
    DrawCachedGlow(
        g, ControlsKey(z.videoIndex), controls,
        [&](QPainter& c, const QRectF& inner) {
            // DrawVideoControls works in page coordinates, so the painter is moved until the page
            // place of controls falls on inner, the place given inside the render.
            c.translate(inner.x() - controls.x(), inner.y() - controls.y());
            DrawVideoControls(c, layout, n, z.videoIndex);
        },
        8);
}

void SelectVideoSlide(std::uint64_t index) {
    const std::uint64_t n = VideoCount();
    if (n == 0) return;
    index %= n;
    ZenithPageState& z = ZenithState;
    // Choosing the current video again must not restart the transition or the waiting time.
    if (index == z.videoIndex) return;
    z.previousVideoIndex = z.videoIndex;
    z.videoIndex = index;
    z.transitionStartMs = TickCount();
    // Restarts the 8-second wait as well, so a video picked by hand stays as long as one reached
    // automatically.
    z.lastChangeMs = z.transitionStartMs;
}

Action PreviousVideo() {
    const std::uint64_t n = VideoCount();
    if (n == 0) return Action::Repaint;
    // Adding n first keeps the unsigned subtraction from wrapping below zero: index 0 of three
    // gives (0 + 3 - 1) % 3 = 2. The check above also keeps the modulo from dividing by zero.
    SelectVideoSlide((ZenithState.videoIndex + n - 1) % n);
    return Action::Repaint;
}

Action NextVideo() {
    // May pass an index equal to the count; SelectVideoSlide wraps it to 0 and ignores the call
    // when there are no videos.
    SelectVideoSlide(ZenithState.videoIndex + 1);
    return Action::Repaint;
}

ClickHandler SelectVideo(std::uint64_t index) {
    // The index is captured by value, so the handler can outlive this call; it is taken modulo the
    // video count at the time of the click.
    return [index] {
        SelectVideoSlide(index);
        return Action::Repaint;
    };
}

Action OpenSelectedVideo() {
    return SetPendingLink(Video(ZenithState.videoIndex).Get("url").AsString(), Action::OpenLink);
}

QRectF VideoCarouselAnimationRect() {
    if (CurrentPage() != PageId::Zenith || !ZenithLayout.heroPainted || VideoCount() < 2 ||
        SomethingOpen()) {
        return QRectF();
    }
    ZenithPageState& z = ZenithState;
    const std::uint64_t now = TickCount();
    const bool animate = AnimationsEnabled();
    // An automatic step needs the pointer off the videos, 8 seconds since the last change and no
    // slide still moving.
    if (animate && !z.videoHovered && now - z.lastChangeMs > 8000 &&
        now - z.transitionStartMs > 450) {
        SelectVideoSlide(z.videoIndex + 1);
    }
    // Runs 70 ms past the 450 ms slide, so that a last repaint can show the new slide at rest.
    if (!animate || now - z.transitionStartMs > 520) return QRectF();
    // Starts 16 units above the video area (74 - 58), room for the frame's 4 units and its 12-unit
    // glow margin; the width below leaves the same 16 on both sides.
    const float top = ZenithLayout.y + 58 - PageScroll(PageId::Zenith);
    const float t = std::max(60.0f, top);
    // Cut to the window rows 60 to 820. With top at 0 the rectangle starts at 60 and is 357 - 60 =
    // 297 high; scrolled out entirely, the height drops below 1 and nothing is repainted.
    const float height = std::min(820.0f, top + 357) - t;
    if (height < 1) return QRectF();
    return QRectF(ZenithLayout.x + ZenithLayout.width - 442, t, 432, height);
}

}  // namespace lodestar
