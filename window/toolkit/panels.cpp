/*
 * Draws the large surfaces of a page by stacking fills, outlines and pictures, later calls
 * covering earlier ones, and reports most of them to the recorder. Icons take a longer path:
 * PlanIconPart decides from the transform and the visible area whether a picture is drawn as it
 * is, through a cached render, or not at all. DrawIconCachedPart carries that plan out, while
 * PrepareIconPart can fill the cache beforehand. Both must plan from the same transform, rect and
 * shown area, or the prepared render is not the one looked up.
 */
#include "window/toolkit/panels.h"

#include <algorithm>
#include <cmath>

#include "window/content/worker_jobs.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

void DrawPagePanel(QPainter& p, const QRectF& rect, float radius, bool glow) {
    if (glow) DrawGlow(p, rect, radius, 0x7F3DE9FF, 12);
    // The fill is slightly translucent (alpha 0xF2 to 0xF4), so the glow and the page beneath
    // still show through faintly.
    FillRoundRectGradient(p, rect, radius, {{0, 0xF20D3460}, {1, 0xF4061B36}},
                          int(GradientDirection::TopToBottom));
    StrokeRoundedRect(p, rect, radius, Palette.Accent, 2);
    RecordWidget("PagePanel", rect);
}

void DrawCardPanel(QPainter& p, const QRectF& rect, float radius) {
    DrawGlow(p, rect, radius, 0x7FFFC846, 12);
    // Both stops have alpha 0xFF, so the inside of the card hides whatever was drawn there,
    // including the glow.
    FillRoundRectGradient(p, rect, radius, {{0, 0xFF0D3460}, {1, 0xFF061B36}},
                          int(GradientDirection::TopToBottom));
    DrawGoldRing(p, rect, radius, 2);
    RecordWidget("CardPanel", rect);
}

void DrawCardHeadline(QPainter& p, const QRectF& rect, const QString& title, const QString& subline,
                      Argb sublineColor) {
    const float x = float(rect.x()), y = float(rect.y());
    DrawKicker(p, title, x + 18, y + 14, Palette.Gold);
    if (!subline.isEmpty()) {
        // The box starts at the card's left edge and is 18 narrower, so far alignment ends the
        // text 18 inside the right edge: on a card 300 wide, at x + 282.
        DrawStringInRect(p, subline, *TrebuchetFont(12, false),
                         QRectF(x, y + 12, rect.width() - 18, 18), sublineColor,
                         {AlignFar, AlignNear, Trimming::Character, true});
    }
}

QRectF DrawHeroBanner(QPainter& p, const QRectF& rect, float height, const QImage* picture,
                      float focusX) {
    // The bottom edge falls at rect.y() + height; rect's own height is not used.
    const QRectF R(rect.x() + 2, rect.y() + 2, rect.width() - 4, height - 2);
    const float rx = float(R.x()), ry = float(R.y()), rw = float(R.width()), rh = float(R.height());
    {
        // The guard limits the clip to this block, so the rule along the bottom edge is drawn
        // unclipped.
        StateGuard guard(p);
        QPainterPath clip;
        AddRoundedRectPath(clip, R, 12, 12, 0, 0);
        p.setClipPath(clip, Qt::IntersectClip);
        FillRoundRectRadialGlow(p, R, 0, rx + 0.7f * rw, ry + 0.4f * rh, 0.6f * rw, 1.1f * rh,
                                {{0, 0xFF1B5FA6}, {0.55f, 0xFF0A2B57}, {1, 0xFF041C3A}});
        if (picture && !picture->isNull()) {
            const float pw = float(picture->width()), ph = float(picture->height());
            const float W = 0.58f * rw, H = rh, px = rx + 0.42f * rw;
            // The larger scale makes the picture cover the area, cropping the other direction. For
            // a 580 x 290 area and a 1000 x 1000 picture, s is 0.58 and the source part is 1000 x
            // 500, starting at row 150.
            const float s = std::max(H / ph, W / pw);
            const float ew = W / s, eh = H / s;
            // The inner max keeps the upper bound from falling below zero through rounding, since
            // std::clamp needs its bounds in order.
            const float sx = std::clamp(pw * focusX - ew / 2, 0.0f, std::max(pw - ew, 0.0f));
            const float sy = std::clamp(0.4f * ph - eh / 2, 0.0f, std::max(ph - eh, 0.0f));
            const QRectF dest(px, ry, W, H), src(sx, sy, ew, eh);
            if (Hooks().drawImageScaledCached) {
                Hooks().drawImageScaledCached(p, *picture, dest, src);
            } else {
                StateGuard inner(p);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(dest, *picture, src);
            }
            if (IsRecording())
                RecordPaint(
                    {PaintOp::Image, QStringLiteral("HeroPicture"), {}, dest, 0, 0, {}, false, {}});
            // The filled strip lies one unit inside the gradient's span at both ends, because the
            // brush repeats and would otherwise show the wrong end's colour at an edge.
            const QRectF fade(px - 1, ry, 0.35f * W, H);
            p.fillRect(fade, LinearGradientBrush(QRectF(px - 2, ry, 0.35f * W + 2, H),
                                                 GradientDirection::LeftToRight,
                                                 {{0, 0xFF061E3E}, {1, 0x00061E3E}}));
        }
        // The jump in alpha just after 0.42 falls where the picture begins, at 0.42 of the width;
        // from there the shade thins out to nothing at 0.75.
        FillRoundRectGradient(p, R, 0,
                              {{0, 0x8C030E20},
                               {0.42f, 0x9E030E20},
                               {0.425f, 0xF4030E20},
                               {0.6f, 0x33030E20},
                               {0.75f, 0x00030E20},
                               {1, 0x00030E20}},
                              int(GradientDirection::LeftToRight));
        FillRoundRectGradient(p, R, 0, {{0, 0x00030E20}, {0.7f, 0x00030E20}, {1, 0x99030E20}},
                              int(GradientDirection::TopToBottom));
    }
    DrawHRule(p, rx, ry + rh, rw, 0x4C3DE9FF);
    RecordWidget("HeroBanner", R);
    return R;
}

// The painter holds only the pointer, so the image must still exist whenever the painter is run.
CachePainter DrawImageIntoRect(const QImage* image) {
    return [image](QPainter& g, const QRectF& rect) {
        if (image && !image->isNull()) g.drawImage(rect, *image);
    };
}

bool DrawIconCached(QPainter& p, const std::string& iconRef, const QRectF& rect) {
    return DrawIconCachedPart(p, iconRef, rect, rect);
}

namespace {

// How DrawIconCachedPart draws a picture: as it is, through a render of the part shown (key
// set), or not at all.
struct PartPlan {
    bool direct = false;
    std::string key;
    // The visible piece of the picture, in the same logical units as rect.
    QRectF part;
    QRectF device;  // where the whole picture lies in the render's device pixels
};

// Example: at scale 2, rect (-100, 0, 400, 200) with shown (0, 0, 200, 200) gives part (0, 0, 200,
// 200), and device starts at (-200, 0), so the hidden left side falls outside the render.
PartPlan PlanIconPart(const QTransform& t, const std::string& name, const QImage& bitmap,
                      const QRectF& rect, const QRectF& shown) {
    PartPlan plan;
    plan.part = shown.intersected(rect);
    if (plan.part == rect && DeviceSizeOf(t, rect) == bitmap.size() && !bitmap.isNull()) {
        // At its own size the picture needs no scaled copy: it is its own cached render.
        plan.direct = true;
        return plan;
    }
    // With direct unset and the key empty, callers draw and prepare nothing.
    if (plan.part.isEmpty()) return plan;
    plan.key = "icon|" + name;
    if (plan.part != rect) {
        // Only the part is rendered, with the whole picture placed as over rect.
        const QPointF offset = rect.topLeft() - plan.part.topLeft();
        // The key holds the offset and size relative to the part, not a position on the page, so a
        // picture and its visible area moving together keep the same key.
        plan.key += "|part " + std::to_string(offset.x()) + " " + std::to_string(offset.y()) + " " +
                    std::to_string(rect.width()) + " " + std::to_string(rect.height());
    }
    // Placed in device pixels as the whole render would be, so the part's pixels are its.
    const QPointF offset((rect.x() - plan.part.x()) * t.m11(),
                         (rect.y() - plan.part.y()) * t.m22());
    // Rounding puts the picture's corner on a whole device pixel: an offset of -33.3 at scale 1.5
    // is -49.95 and becomes -50.
    plan.device = QRectF(QPointF(std::round(offset.x()), std::round(offset.y())),
                         QSizeF(DeviceSizeOf(t, rect)));
    return plan;
}

CachePainter PartPainter(const QImage* bitmap, const QRectF& device) {
    return [bitmap, device](QPainter& g, const QRectF&) {
        // The device rect is already in device pixels, so any scale set on the painter would be
        // applied twice.
        g.resetTransform();
        if (!bitmap->isNull()) g.drawImage(device, *bitmap);
    };
}

}  // namespace

bool DrawIconCachedPart(QPainter& p, const std::string& iconRef, const QRectF& rect,
                        const QRectF& shown) {
    const QImage* bitmap = HookIconBitmap(iconRef);
    // False means only that the picture is missing; an icon wholly outside shown draws nothing yet
    // still returns true and is recorded.
    if (!bitmap) return false;
    const std::string name = HookIconName(iconRef);
    const PartPlan plan = PlanIconPart(p.worldTransform(), name, *bitmap, rect, shown);
    if (plan.direct) {
        DrawImagePixelAligned(p, bitmap, rect.topLeft());
    } else if (!plan.key.empty()) {
        const QImage* cached =
            GetCachedRender(p, plan.key, plan.part, PartPainter(bitmap, plan.device));
        DrawImagePixelAligned(p, cached, plan.part.topLeft());
    }
    RecordWidget("Icon", rect, QString::fromStdString(name));
    return true;
}

void PrepareIconPart(QPainter& p, const std::string& iconRef, const QImage& bitmap,
                     const QRectF& rect, const QRectF& shown) {
    const PartPlan plan =
        PlanIconPart(p.worldTransform(), HookIconName(iconRef), bitmap, rect, shown);
    // A picture drawn directly also has an empty key, so it ends here too.
    if (plan.key.empty() || HasCachedRender(p, plan.key, plan.part)) return;
    // The picture is drawn in bands of rows side by side: each device pixel is sampled where the
    // whole render samples it, so the bands together are that render.
    const QSize size = DeviceSizeOf(p, plan.part);
    auto image = std::make_unique<QImage>(NewBackBuffer(size.width(), size.height(), false));
    // One band for every full 96 rows, from 1 to 8: 290 rows make 3 bands, 1000 rows make 8.
    const int bands = std::clamp(size.height() / 96, 1, 8);
    RunJobsSideBySide(std::size_t(bands), [&](std::size_t k) {
        // Each band's bottom is computed like the next one's top, so no row is skipped or shared:
        // 290 rows in 3 bands split at 96 and 193.
        const int top = size.height() * int(k) / bands;
        const int bottom = size.height() * (int(k) + 1) / bands;
        // The band is a view onto the image's own rows, not a copy, so painting it fills the final
        // image directly.
        QImage band(image->scanLine(top), image->width(), bottom - top, image->bytesPerLine(),
                    image->format());
        // The buffer was made uncleared, so each band must clear its own rows before blending onto
        // them.
        band.fill(Qt::transparent);
        QPainter g(&band);
        SetRenderQuality(g);
        // Shifting up by top puts the band's first device row at its row 0.
        if (!bitmap.isNull()) g.drawImage(plan.device.translated(0, -top), bitmap);
    });
    // The image is moved away here, so all bands must have finished writing by now.
    StoreCachedRender(p, plan.key, plan.part, std::move(image));
}

void DrawPortrait(QPainter& p, const QRectF& rect, float radius, const std::string& iconRef,
                  float iconSize, const QString& fallbackText) {
    const float e = std::min(0.3f * float(rect.height()), 40.0f);
    if (HookIconBitmap(iconRef)) {
        DrawBannerButton(p, rect, radius, QString(), e);
        const float a = iconSize;
        const float gx = float(rect.x()) + (float(rect.width()) - a) / 2;
        const float gy = float(rect.y()) + (float(rect.height()) - a) / 2;
        // The halo reaches 8 beyond the icon on each side, so a 64 icon gets an 80 wide circle.
        const QRectF halo(gx - 8, gy - 8, a + 16, a + 16);
        QPainterPath ellipse;
        ellipse.addEllipse(halo);
        // Stop 0 is the rim, so the light fades outwards from alpha 0x47 in the middle to nothing
        // at the edge.
        p.fillPath(ellipse, PathGradientBrush(halo.center(), float(halo.width() / 2),
                                              float(halo.height() / 2), halo.center(),
                                              {{0, 0x003DE9FF}, {1, 0x478CE6FF}}));
        DrawIconCached(p, iconRef, QRectF(gx, gy, a, a));
    } else {
        DrawBannerButton(p, rect, radius, fallbackText, e);
    }
    // The fallback text is recorded even when the icon was drawn and the face carries no label.
    RecordWidget("Portrait", rect, fallbackText);
}

}  // namespace lodestar
