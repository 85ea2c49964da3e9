/*
 * Paints the toolkit's shapes through a QPainter, from rounded rectangles, glows and stripes to
 * stars, gold trim and pixel-exact images. Rounded shapes share one path builder, and compound
 * ones call the simpler ones in paint order, so later calls cover earlier ones. While a recording
 * is on, the shapes also log what they painted. Two maps, of scanline textures and of brightened
 * images, outlive the calls; they are looked up with FindKept and added to with KeptForWriting,
 * and last until they are cleared.
 */
#include "window/toolkit/shapes.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <map>

#include "window/content/worker_jobs.h"
#include "window/toolkit/paint_recorder.h"

namespace lodestar {

namespace {

// The meaning of size depends on the caller: a corner radius, a pen width, a glow's spread, or the
// opacity in DrawImageAlpha.
void Record(PaintOp op, const char* name, const QRectF& rect, Argb color, float size = 0) {
    if (IsRecording()) {
        PaintRecord r;
        r.op = op;
        r.name = QString::fromLatin1(name);
        r.rect = rect;
        r.color = color;
        r.size = size;
        RecordPaint(std::move(r));
    }
}

// 2.5 gives 3 and -2.5 gives -3, whatever the current floating-point rounding mode.
int RoundHalfAway(double v) { return int(std::lround(v)); }

std::map<Argb, QImage>& ScanlineTextures() {
    static std::map<Argb, QImage> textures;
    return textures;
}

// Orders by image first, then brightness. The image number is QImage::cacheKey, which changes when
// the pixels are altered, so an edited image gets an entry of its own instead of the stale one.
struct BrightKey {
    qint64 image;
    float brightness;
    bool operator<(const BrightKey& o) const {
        return image != o.image ? image < o.image : brightness < o.brightness;
    }
};

std::map<BrightKey, QImage>& BrightenedImages() {
    static std::map<BrightKey, QImage> images;
    return images;
}

// At this many entries DrawImageAlpha empties the whole map before it adds another; a draw job
// skips that check.
constexpr std::size_t kBrightenedLimit = 16;

void FillPolygon(QPainter& p, const QPolygonF& polygon, Argb color, Qt::FillRule rule) {
    QPainterPath path;
    path.setFillRule(rule);
    path.addPolygon(polygon);
    path.closeSubpath();
    p.fillPath(path, QBrush(ToQColor(color)));
}

}  // namespace

// Appends one closed subpath, clockwise from the top-left corner, and keeps what the path already
// holds, so two calls can make a ring. Each radius is capped at half the shorter side: on a 40 x
// 10 rect a radius of 8 becomes 5, and the ends are half circles. A radius of 0 or less gives a
// square corner.
void AddRoundedRectPath(QPainterPath& path, const QRectF& rect, float topLeft, float topRight,
                        float bottomRight, float bottomLeft) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double half = (h < w ? h : w) / 2;
    auto limit = [half](double r) { return std::min(r, half); };
    bool first = true;
    // Arcs go clockwise on screen, which in Qt's counter-clockwise angles is a negative sweep.
    auto corner = [&](double r, double bx, double by, double start, QPointF point) {
        if (r > 0) {
            const QRectF box(bx, by, 2 * r, 2 * r);
            // arcTo draws a straight line from the current point to the arc's start, which is how
            // the sides appear. The first corner has to move there instead, or a stray line would
            // lead in from wherever the path was.
            if (first) path.arcMoveTo(box, start);
            path.arcTo(box, start, -90);
        } else if (first) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
        first = false;
    };
    const double tl = limit(topLeft), tr = limit(topRight), br = limit(bottomRight),
                 bl = limit(bottomLeft);
    // The start angles are 180 for the left end of the box, 90 for its top, 0 for its right and
    // -90 for its bottom; each arc ends where the next side begins.
    corner(tl, x, y, 180, QPointF(x, y));
    corner(tr, x + w - 2 * tr, y, 90, QPointF(x + w, y));
    corner(br, x + w - 2 * br, y + h - 2 * br, 0, QPointF(x + w, y + h));
    corner(bl, x, y + h - 2 * bl, -90, QPointF(x, y + h));
    path.closeSubpath();
}

QPainterPath RoundedRectPath(const QRectF& rect, float radius) {
    QPainterPath path;
    AddRoundedRectPath(path, rect, radius, radius, radius, radius);
    return path;
}

void FillRoundRect(QPainter& p, const QRectF& rect, float radius, Argb color) {
    p.fillPath(RoundedRectPath(rect, radius), QBrush(ToQColor(color)));
    Record(PaintOp::Fill, "RoundRect", rect, color, radius);
}

// The border is the ring between the rectangle and the rectangle inset by the pen's width, which
// is the outline a pen of that width strokes along the line halfway between them, filled in one
// pass: the path stroker (and, for thin pens, the raster engine's line drawing) cost several
// times as much. Where the halfway line has square corners (a radius under half the pen), so do
// both edges, as a mitred stroke's.
void StrokeRoundedRect(QPainter& p, const QRectF& rect, float radius, Argb color, float penWidth) {
    const float half = penWidth / 2;
    // The halfway line's corner radius, lowered as its own path would lower it.
    const float shorter = float(std::min(rect.width(), rect.height())) - penWidth;
    // On a 100 x 20 rect with radius 8 and pen 2, centre is min(7, 9) = 7, outer 8 and inner 6.
    // With radius 0.5, centre is 0 and both edges are square.
    const float centre = std::min(std::max(radius - half, 0.0f), std::max(shorter / 2, 0.0f));
    const float outer = centre > 0 ? centre + half : 0;
    const float inner = std::max(centre - half, 0.0f);
    const QRectF hole(rect.x() + penWidth, rect.y() + penWidth, rect.width() - 2 * penWidth,
                      rect.height() - 2 * penWidth);
    QPainterPath ring;
    AddRoundedRectPath(ring, rect, outer, outer, outer, outer);
    // A pen that uses up the whole inside leaves no hole, and the shape is filled solid. The hole
    // depends on the odd-even rule: both outlines run clockwise, so a winding fill would cover it.
    if (hole.width() > 0 && hole.height() > 0) {
        AddRoundedRectPath(ring, hole, inner, inner, inner, inner);
        ring.setFillRule(Qt::OddEvenFill);
    }
    p.fillPath(ring, QBrush(ToQColor(color)));
    Record(PaintOp::Stroke, "RoundRect", rect, color, penWidth);
}

void FillRoundRectBordered(QPainter& p, const QRectF& rect, float radius, Argb fill, Argb border,
                           float borderWidth) {
    FillRoundRect(p, rect, radius, fill);
    StrokeRoundedRect(p, rect, radius, border, borderWidth);
}

// A direction other than LeftToRight counts as top to bottom. The brush rect reaches one unit past
// the shape at both ends of the gradient: for x from 10 to 110 it spans 9 to 111.
void FillRoundRectGradient(QPainter& p, const QRectF& rect, float radius,
                           const std::vector<ColorStop>& stops, int direction) {
    if (stops.empty()) return;
    const bool across = direction == int(GradientDirection::LeftToRight);
    const QRectF brushRect = across
                                 ? QRectF(rect.x() - 1, rect.y(), rect.width() + 2, rect.height())
                                 : QRectF(rect.x(), rect.y() - 1, rect.width(), rect.height() + 2);
    p.fillPath(
        RoundedRectPath(rect, radius),
        LinearGradientBrush(
            brushRect, across ? GradientDirection::LeftToRight : GradientDirection::TopToBottom,
            stops));
    Record(PaintOp::Gradient, "RoundRect", rect, stops.front().color, radius);
}

void FillRoundRectTwoStop(QPainter& p, const QRectF& rect, float radius,
                          const std::vector<ColorStop>& stops) {
    FillRoundRectGradient(p, rect, radius, stops, int(GradientDirection::LeftToRight));
}

void FillRoundRectRadialGlow(QPainter& p, const QRectF& rect, float radius, float centreX,
                             float centreY, float radiusX, float radiusY,
                             const std::vector<ColorStop>& stops) {
    if (stops.empty()) return;
    // The stops run centre first; a path gradient counts from the rim, so hand them over reversed.
    std::vector<ColorStop> rimToCentre;
    bool opaque = true;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
        // A stop at 0.25 from the centre becomes 0.75 from the rim; walking the list backwards
        // keeps the positions rising.
        rimToCentre.push_back({1.0f - it->position, it->color});
        opaque = opaque && AlphaOf(it->color) == 0xFF;
    }
    const QBrush glow = PathGradientBrush(QPointF(centreX, centreY), radiusX, radiusY,
                                          QPointF(centreX, centreY), rimToCentre);
    if (opaque) {
        // Past the ellipse the gradient keeps its rim colour, which is the colour under the
        // ellipse: with opaque stops one fill of the rounded rect with the gradient paints both,
        // without a clip.
        p.fillPath(RoundedRectPath(rect, radius), glow);
    } else {
        // With a translucent stop, the rim colour is laid over the whole rect first and the
        // gradient then blends over it inside the ellipse, which a single fill would not match.
        // The clip holds both layers to the rounded corners.
        StateGuard guard(p);
        p.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
        p.fillRect(rect, ToQColor(stops.back().color));
        QPainterPath ellipse;
        ellipse.addEllipse(QPointF(centreX, centreY), radiusX, radiusY);
        p.fillPath(ellipse, glow);
    }
    Record(PaintOp::Gradient, "RadialGlow", rect, stops.front().color, radius);
}

void DrawHRule(QPainter& p, float x, float y, float width, Argb color) {
    p.fillRect(QRectF(x, y, width, 1), ToQColor(color));
    Record(PaintOp::Fill, "HRule", QRectF(x, y, width, 1), color);
}

// The centre stays put, as the corner moves out by d and each side grows by 2 * d; a negative d
// shrinks the rect.
QRectF GrowRect(const QRectF& rect, float d) {
    return QRectF(rect.x() - d, rect.y() - d, rect.width() + 2 * d, rect.height() + 2 * d);
}

void DrawGlow(QPainter& p, const QRectF& rect, float radius, Argb color, float spread) {
    // Each layer gets a fifth of the colour's alpha, cut to a whole number: 255 gives 51.
    const Argb penColor = WithAlpha(color, std::uint8_t(std::trunc(AlphaOf(color) * 0.2f)));
    if (spread > 0) {
        // Four outlines a quarter of the spread apart, each stroked half the spread wide: the
        // innermost and outermost quarters are covered once, the band between them twice. Two
        // filled rings paint the same, without the stroker's offset curves.
        const float q = spread / 4;
        const QBrush brush(ToQColor(penColor));
        // With a spread of 8, q is 2: one ring runs from the edge to 10 units outside, the other
        // from 2 to 8. The radii grow by the same distances, which keeps the corners concentric.
        for (const auto& [inner, outer] : {std::pair{0.0f, 5 * q}, std::pair{q, 4 * q}}) {
            QPainterPath ring = RoundedRectPath(GrowRect(rect, outer), radius + outer);
            ring.addPath(RoundedRectPath(GrowRect(rect, inner), radius + inner));
            ring.setFillRule(Qt::OddEvenFill);
            p.fillPath(ring, brush);
        }
    } else {
        const QPen pen = MakePen(penColor, 0);
        // Without a spread the four outlines coincide, so the same line is stroked four times; at
        // alpha 51 a fully covered pixel ends up about 59 percent covered.
        for (int n = 4; n >= 1; --n) p.strokePath(RoundedRectPath(rect, radius), pen);
    }
    Record(PaintOp::Glow, "Glow", rect, penColor, spread);
}

// The glow goes down first and the fill over it. The glow follows hover even while pressed, but
// pressed replaces the white wash with a fixed dark one. A hover of 0.003 or less counts as none.
void DrawHoverHighlight(QPainter& p, const QRectF& rect, float radius, Argb glowColor, float hover,
                        bool pressed, float fillFactor) {
    if (hover <= 0.003f && !pressed) return;
    if (hover > 0.003f) {
        const float a = std::clamp(AlphaOf(glowColor) / 255.0f * hover, 0.0f, 1.0f);
        // DrawGlow takes a fifth of this alpha again: an opaque glowColor at hover 0.5 passes 127
        // here and is painted at 25 per layer.
        DrawGlow(p, rect, radius, WithAlpha(glowColor, std::uint8_t(std::trunc(a * 255))), 9);
    }
    const Argb fill =
        pressed
            ? 0x28000000
            : WithAlpha(0x00FFFFFF,
                        std::uint8_t(std::trunc(std::clamp(hover * fillFactor, 0.0f, 1.0f) * 255)));
    FillRoundRect(p, rect, radius, fill);
}

void DrawScanlineFill(QPainter& p, const QRectF& rect, float radius, Argb color) {
    auto& textures = ScanlineTextures();
    const QImage* kept = FindKept(textures, &textures, color);
    if (!kept) {
        // One tile of the pattern, two coloured rows above two clear ones; the brush repeats it in
        // both directions, so a single column is enough.
        QImage texture(1, 4, QImage::Format_ARGB32);
        texture.setPixel(0, 0, color);
        texture.setPixel(0, 1, color);
        texture.setPixel(0, 2, 0);
        texture.setPixel(0, 3, 0);
        kept = &KeptForWriting(textures, &textures).emplace(color, texture).first->second;
    }
    QBrush brush(*kept);
    // Starts the tile at the rect's top, so the first rows are coloured wherever the rect lies.
    brush.setTransform(QTransform::fromTranslate(0, rect.y()));
    StateGuard guard(p);
    // Smoothing would blur the coloured rows into the clear ones when the painter is scaled.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillPath(RoundedRectPath(rect, radius), brush);
    Record(PaintOp::Fill, "Scanlines", rect, color, radius);
}

void DrawProgressStripes(QPainter& p, const QRectF& rect, unsigned percent, float time) {
    const float x = float(rect.x()), y = float(rect.y()), h = float(rect.height());
    const float filled = float(std::min(percent, 100u)) * float(rect.width()) / 100.0f;
    if (filled <= 1) return;
    // A short fill is widened to 12 units: 3 percent of a 200 wide rect is 6 and is drawn as 12,
    // while a fill of 1 or less has already returned.
    const float w = std::max(12.0f, filled);
    {
        StateGuard guard(p);
        p.setClipPath(RoundedRectPath(QRectF(x, y, w, h), 6), Qt::IntersectClip);
        // The stripes repeat every 16 units, so the wrap from 16 back to 0 shows no jump.
        const float phase = std::fmod(time * 20.0f, 16.0f);
        // Stripes lean right by h from bottom to top, so the first starts one period plus h left
        // of the bar; starting at x would leave the left end bare.
        for (float s = phase + x - 16 - h; s < x + w; s += 16) {
            FillPolygon(p,
                        QPolygonF({QPointF(s, y + h), QPointF(s + 7, y + h), QPointF(s + 7 + h, y),
                                   QPointF(s + h, y)}),
                        0x28FFFFFF, Qt::OddEvenFill);
        }
    }
    // Swings between 0 and 1, once per 1.6 units of time, taking the glow's opacity from 0.45 to
    // 0.8 and its spread from 6 to 8.
    const float t = std::sin(time * 6.2832f / 1.6f) * 0.5f + 0.5f;
    const auto alpha = std::uint8_t(std::trunc(std::clamp(t * 0.35f + 0.45f, 0.0f, 1.0f) * 255));
    // Drawn outside the clipped block because the glow spreads past the bar; it sits on the last 8
    // units of the fill.
    DrawGlow(p, QRectF(x + w - 8, y, 8, h), 4, WithAlpha(0xD6FF96, alpha), 2 * t + 6);
    Record(PaintOp::Fill, "ProgressStripes", QRectF(x, y, w, h), 0x28FFFFFF);
}

// Only the rect's centre is used: the dots lie on a fixed circle of radius 17 and reach at most
// 20.5 units out.
void DrawSpinner(QPainter& p, const QRectF& rect, float time) {
    const float cx = float(rect.center().x()), cy = float(rect.center().y());
    const float head = std::fmod(time * 1.4f, 1.0f) * 8.0f;
    constexpr float kPi = 3.14159265f;
    {
        StateGuard guard(p);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            const float angle = float(i) * kPi / 4 - kPi / 2;
            // How far the dot trails the head, as a fraction of the circle. With head at 2.5, dot
            // 1 gets 0.1875 and opacity 0.85, while dot 3, just ahead, gets 0.9375 and opacity
            // 0.25. Adding 8 keeps the value positive, since fmod keeps the sign of its first
            // argument.
            const float f = std::fmod(head - float(i) + 8.0f, 8.0f) * 0.125f;
            const float opacity = std::clamp(1.0f - 0.8f * f, 0.0f, 1.0f);
            const float diameter = 7.0f - 3.5f * f;
            p.setBrush(ToQColor(WithAlpha(GoldDeep, std::uint8_t(std::trunc(opacity * 255)))));
            const QPointF centre(cx + 17 * std::cos(angle), cy + 17 * std::sin(angle));
            p.drawEllipse(centre, diameter / 2, diameter / 2);
            Record(PaintOp::Fill, "SpinnerDot",
                   QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter),
                   WithAlpha(GoldDeep, std::uint8_t(std::trunc(opacity * 255))), diameter);
        }
    }
    DrawStar(p, cx, cy, 7, 0xFFFFFCE6);
}

void DrawStar(QPainter& p, float cx, float cy, float radius, Argb color) {
    constexpr float kPi = 3.14159265f;
    QPolygonF points;
    // Eight points 45 degrees apart, starting straight up, lie in turn at the full radius and at
    // 0.26 of it, which makes a four-pointed star; radius 10 puts the notches 2.6 from the centre.
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * kPi / 4 - kPi / 2;
        const float d = (i % 2 == 0) ? radius : 0.26f * radius;
        points << QPointF(cx + d * std::cos(angle), cy + d * std::sin(angle));
    }
    QPainterPath halo;
    halo.addEllipse(QRectF(cx - 0.45f * radius, cy - 0.45f * radius, 0.9f * radius, 0.9f * radius));
    p.fillPath(halo, QBrush(ToQColor(WithAlpha(color, 0x38))));
    FillPolygon(p, points, color, Qt::OddEvenFill);
    Record(PaintOp::Fill, "Star", QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius), color,
           radius);
}

void DrawSparkles(QPainter& p, const QRectF& rect, int count, float seed, float size) {
    if (count <= 0) return;
    // A repeatable scatter value from 0 up to 1: the same seed and index give the same star, so
    // sparkles keep their places from one paint to the next.
    auto hash = [seed](float k, int i) {
        const float v = std::sin((float(i) * k + seed) * 12.9898f) * 43758.5453f;
        return v - std::floor(v);
    };
    for (int i = 0; i < count; ++i) {
        // Centres keep 6 units from the sides and 5 from top and bottom: 100 wide gives 6 to 94.
        // The arms may still reach over the edge, and a caller that minds has to clip.
        const float cx = float(rect.x()) + 6 + hash(3.1f, i) * (float(rect.width()) - 12);
        const float cy = float(rect.y()) + 5 + hash(7.7f, i) * (float(rect.height()) - 10);
        const float r = (hash(1.3f, i) * 0.75f + 0.45f) * size;
        DrawStar(p, cx, cy, r, i % 3 == 0 ? 0xFFFFEC8C : 0xFFFFFCE2);
    }
}

void SetGoldBlend(QLinearGradient& gradient) {
    gradient.setStops(
        {{0.0, ToQColor(0xFFFFF0A0)}, {0.5, ToQColor(0xFFF6C33A)}, {1.0, ToQColor(0xFFB0740E)}});
}

void DrawGoldBar(QPainter& p, const QRectF& rect, float radius, int sparkleCount, float seed) {
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()),
                h = float(rect.height());
    FillRoundRectGradient(p, rect, radius, {{0, 0xFFFFEE9E}, {0.45f, 0xFFF8CC56}, {1, 0xFFD69620}},
                          int(GradientDirection::TopToBottom));
    // The highlight stops short of both ends by the radius, which keeps it off the rounded
    // corners.
    FillRoundRect(p, QRectF(x + radius, y + 2, w - 2 * radius, 2), 1, 0x8CFFFFFF);
    {
        StateGuard guard(p);
        p.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
        // Sparkles fill only the right 70 percent: on a bar 200 wide they start 60 units in.
        DrawSparkles(p, QRectF(x + 0.3f * w, y, 0.7f * w, h), sparkleCount, seed, 0.2f * h);
    }
    // The border comes last, so it covers the edge where the clip cuts sparkles off.
    StrokeRoundedRect(p, rect, radius, 0xFF9C660C, 1.5f);
}

void DrawGoldRing(QPainter& p, const QRectF& rect, float radius, float width) {
    StrokeRoundedRect(p, rect, radius, 0xFF7A4C06, width + 1.5f);
    const QRectF inner(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2);
    // The gradient runs one unit past the rect at top and bottom, so a pen up to 4 wide stays
    // within a single run and does not meet the repeat.
    QLinearGradient g(rect.left(), rect.top() - 1, rect.left(), rect.bottom() + 1);
    g.setSpread(QGradient::RepeatSpread);
    SetGoldBlend(g);
    QPen pen = MakePen(0xFFFFF0A0, width);
    pen.setBrush(QBrush(g));
    p.strokePath(RoundedRectPath(inner, radius - 1), pen);
    Record(PaintOp::Stroke, "GoldRing", rect, 0xFFFFF0A0, width);
}

// The image must already have its device size, for it is drawn pixel for pixel with the transform
// reset. Only scale and offset place it, not rotation or shear: with scale 1.5 and offset 10, x =
// 7 maps to 20.5 and lands on pixel 21.
void DrawImagePixelAligned(QPainter& p, const QImage* image, QPointF pos) {
    if (!image || image->isNull()) return;
    const QTransform t = p.worldTransform();
    const QPoint device(RoundHalfAway(t.m11() * pos.x() + t.dx()),
                        RoundHalfAway(t.m22() * pos.y() + t.dy()));
    {
        StateGuard guard(p);
        p.resetTransform();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(device, *image);
    }
    if (IsRecording()) {
        // Records are in logical units, so the pixel size is divided by the scale; a scale of 0
        // counts as 1 to avoid a division by zero.
        const double sx = t.m11() != 0 ? t.m11() : 1, sy = t.m22() != 0 ? t.m22() : 1;
        Record(PaintOp::Image, "PixelAligned",
               QRectF(pos.x(), pos.y(), image->width() / sx, image->height() / sy), 0);
    }
}

void DrawImagePixelAlignedAlpha(QPainter& p, const QImage* image, QPointF pos, float alpha) {
    if (alpha >= 0.996f) {
        DrawImagePixelAligned(p, image, pos);
        return;
    }
    if (alpha <= 0.004f) return;
    StateGuard guard(p);
    // Multiplied into the painter's own opacity, so fades combine: 0.5 under 0.5 shows a quarter.
    p.setOpacity(p.opacity() * alpha);
    DrawImagePixelAligned(p, image, pos);
}

void DrawImageAlpha(QPainter& p, const QImage* image, const QRectF& dest, const QRectF& src,
                    float alpha, float brightness) {
    if (!image || image->isNull() || alpha <= 0.004f) return;
    const QImage* drawn = image;
    if (brightness != 1.0f) {
        auto& cache = BrightenedImages();
        const BrightKey key{image->cacheKey(), brightness};
        drawn = FindKept(cache, &cache, key);
        if (!drawn) {
            // Clearing has to come before the insert, or the new entry that drawn points to would
            // be freed with the rest.
            if (!CurrentSideJob() && cache.size() >= kBrightenedLimit) cache.clear();
            drawn = &KeptForWriting(cache, &cache)
                         .emplace(key, ApplyColorMatrix(
                                           *image, ColorMatrix::BrightnessAlpha(brightness, 1)))
                         .first->second;
        }
    }
    StateGuard guard(p);
    p.setOpacity(p.opacity() * std::min(alpha, 1.0f));
    p.drawImage(dest, *drawn, src);
    Record(PaintOp::Image, "Alpha", dest, 0, alpha);
}

std::size_t ScanlineTextureCount() { return ScanlineTextures().size(); }
// ReleaseUiCaches calls this once the paint thread has stopped; during a fill it would free the
// texture being drawn.
void ClearScanlineTextures() { ScanlineTextures().clear(); }
std::size_t BrightenedImageCount() { return BrightenedImages().size(); }
void ClearBrightenedImages() { BrightenedImages().clear(); }

}  // namespace lodestar
