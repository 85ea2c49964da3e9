/*
 * Paints controls directly through the caller's QPainter, back to front, so each later layer
 * covers the earlier ones. Pill sizes and colours are picked from small tables by integer size
 * class and style, while the other controls derive their parts from the given rectangle. Each
 * control ends by reporting its rectangle to the recorder, and labels filled as outlines are
 * reported separately while recording is on. No state is kept between calls; the tab strip alone
 * goes beyond painting, by registering click regions through the hooks.
 */
#include "window/toolkit/buttons.h"

#include <QPolygonF>
#include <algorithm>

#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/path_halo.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

namespace {

// The font is borrowed, not owned. The margin is the total added to the label width, so a centred
// label gets half of it on each side.
struct PillClass {
    const QFont* font;
    float margin;
    float height;
    float glowSpread;
    float borderWidth;
};

PillClass ClassOf(int sizeClass) {
    switch (sizeClass) {
        case PillSmall:
            return {TrebuchetFont(12, true), 22, 24, 8, 1.5f};
        case PillLarge:
            return {ArialBlackFont(24), 64, 52, 14, 2.5f};
        default:
            return {TrebuchetFont(13.5f, true), 30, 30, 8, 1.5f};
    }
}

struct PillColors {
    Argb top, upper, lower, bottom, glow, border, shadow;
};

// Only the glow colours are translucent; the other six of each style have full alpha. PillFlat
// never gets here, because DrawPillButton returns before the lookup.
PillColors ColorsOf(int style) {
    switch (style) {
        case PillGreen:
            return {0xFFB6F56A, 0xFF6FCF2C, 0xFF3F9A12, 0xFF57B61D,
                    0xB286E83F, 0xFFD1FF8A, 0xFF1F4A06};
        case PillRed:
            return {0xFFFF7564, 0xFFD8322A, 0xFF9C1414, 0xFFBC2020,
                    0x8CFF5A46, 0xFFFFB0A4, 0xFF460606};
        default:
            return {0xFF33C2F5, 0xFF0F86CF, 0xFF075596, 0xFF0A6BB3,
                    0x8C3DE9FF, 0xFF96ECFF, 0xFF032544};
    }
}

// Closing the subpath gives the outline a joined corner at its first point; without it a stroke
// would leave that side open.
QPainterPath PolygonPath(const QPolygonF& polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Points run clockwise from the top left. A 200 x 50 rectangle at the origin gives (12,0),
// (200,0), (188,50), (0,50). The slant stays 12 at any height, so the rectangle must be wider than
// that.
QPolygonF SlantedFace(const QRectF& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return QPolygonF(
        {QPointF(x + 12, y), QPointF(x + w, y), QPointF(x + w - 12, y + h), QPointF(x, y + h)});
}

}  // namespace

float DrawPillButton(QPainter& p, float x, float y, const QString& label, int style, int sizeClass,
                     bool enabled, float minimumWidth) {
    const PillClass c = ClassOf(sizeClass);
    // The minimum applies after the margin is added: a small pill with a 50 wide label needs 72,
    // but a minimum of 100 makes it 100.
    const float width = std::max(MeasureTextWidth(label, *c.font) + c.margin, minimumWidth);
    const QRectF r(x, y, width, c.height);
    const float radius = c.height / 2;
    // The flat style is finished here, without glow, gradient, gloss or label shadow, and records
    // its border colour instead of a face colour.
    if (style == PillFlat) {
        FillRoundRectBordered(p, r, radius, 0xD8031834,
                              enabled ? Palette.Accent : Palette.AccentFaint, 1.5f);
        DrawStringInRect(p, label, *c.font, r, enabled ? Palette.AccentLight : Palette.TextMuted,
                         kCentredLine);
        RecordWidget("PillButton", r, label, enabled ? Palette.Accent : Palette.AccentFaint);
        return width;
    }
    PillColors colors = ColorsOf(style);
    if (!enabled) {
        // Every disabled pill turns the same grey and keeps only the shadow of its style, which is
        // read before the assignment replaces it. The glow entry is zero because this branch draws
        // none.
        colors = {0xFF788C96, 0xFF5C6E7A, 0xFF42505C, 0xFF4E5E6A, 0, 0xFF96AAB4, colors.shadow};
    } else {
        DrawGlow(p, r, radius, colors.glow, c.glowSpread);
    }
    // The two middle stops lie close together to make a crease across the face: on a 30 high pill
    // the change takes just 1.2 units.
    FillRoundRectGradient(
        p, r, radius,
        {{0, colors.top}, {0.48f, colors.upper}, {0.52f, colors.lower}, {1, colors.bottom}},
        int(GradientDirection::TopToBottom));
    // The gloss is inset by 0.7 of the radius so that it stays clear of the round ends. A medium
    // pill 100 wide has radius 15, giving a strip 79 wide and 5.4 high that starts 10.5 in.
    FillRoundRect(p, QRectF(x + 0.7f * radius, y + 2, width - 1.4f * radius, 0.18f * c.height),
                  0.09f * c.height, 0x59FFFFFF);
    StrokeRoundedRect(p, r, radius, colors.border, c.borderWidth);
    // The shadow copy sits 1 right and 1.5 down and must come before the face text, which would
    // otherwise be covered by it.
    DrawStringInRect(p, label, *c.font, QRectF(x + 1, y + 1.5, width, c.height), colors.shadow,
                     kCentredLine);
    DrawStringInRect(p, label, *c.font, r, enabled ? 0xFFFFFFFF : 0xFFDCE2E8, kCentredLine);
    RecordWidget("PillButton", r, label, colors.top);
    return width;
}

void DrawBannerButton(QPainter& p, const QRectF& rect, float radius, const QString& label,
                      float labelEmSize) {
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()),
                h = float(rect.height());
    FillRoundRectRadialGlow(p, rect, radius, x + 0.5f * w, y + 0.55f * h, 0.7f * w, 0.8f * h,
                            {{0, 0xFF1E76BE}, {0.55f, 0xFF09386C}, {1, 0xFF041C3A}});
    // An empty label skips the outline and its text record, but the widget is still recorded
    // below. One path serves the halo, the face and the recorded bounds, so the three cannot drift
    // apart.
    if (!label.isEmpty()) {
        const QString up = UpperCaseUnits(label);
        const QPainterPath path = DisplayTextPath(up, labelEmSize, QRectF(x + 8, y, w - 16, h),
                                                  AlignCenter, AlignCenter, true);
        // Three faint round-join bands (16, 9 and 4 wide) under the opaque face.
        DrawPathHalo(p, path, 0x213DE9FF, {16.0f, 9.0f, 4.0f});
        p.fillPath(path, QBrush(ToQColor(0xFFBEF4FF)));
        // Filling a path tells the recorder nothing about the text in it, so the label is reported
        // by hand.
        if (IsRecording()) {
            RecordPaint({PaintOp::DisplayText, QStringLiteral("Banner"), up, path.boundingRect(),
                         0xFFBEF4FF, labelEmSize, QStringLiteral("Display"), false, up});
        }
    }
    RecordWidget("BannerButton", rect, label, 0xFF1E76BE);
}

void DrawSlantedButton(QPainter& p, const QRectF& rect, const QString& label, bool gold,
                       float sparkleSeed) {
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()),
                h = float(rect.height());
    const QPainterPath face = PolygonPath(SlantedFace(rect));
    // The halo reaches 4 beyond the face on every side, with a slant of 13 for its greater height.
    // For a 200 x 50 button at the origin its corners are (9,-4), (204,-4), (191,54) and (-4,54).
    const float X = x - 4, Y = y - 4;
    const QPainterPath halo =
        PolygonPath(QPolygonF({QPointF(X + 13, Y), QPointF(X + w + 8, Y),
                               QPointF(X + w + 8 - 13, Y + h + 8), QPointF(X, Y + h + 8)}));
    p.fillPath(halo, QBrush(ToQColor(gold ? 0x38FFD54A : 0x333DE9FF)));
    const std::vector<ColorStop> stops =
        gold ? std::vector<ColorStop>{{0, 0xFFFFF0A0},
                                      {0.48f, 0xFFF6C33A},
                                      {0.52f, 0xFFE2A424},
                                      {1, 0xFFB0740E}}
             : std::vector<ColorStop>{
                   {0, 0xFF33C2F5}, {0.48f, 0xFF0F86CF}, {0.52f, 0xFF075596}, {1, 0xFF0A6BB3}};
    // The gradient box starts one above the face and ends one below it, so the end stops fall just
    // outside the painted edges.
    p.fillPath(face, LinearGradientBrush(QRectF(x, y - 1, w, h + 2), GradientDirection::TopToBottom,
                                         stops));
    {
        // The clip keeps gloss and sparkles inside the slanted sides and intersects with the
        // caller's clip instead of replacing it. This scope must close before the border is
        // stroked, since half of that line lies outside the face.
        StateGuard guard(p);
        p.setClipPath(face, Qt::IntersectClip);
        FillRoundRect(p, QRectF(x + 14, y + 3, w - 30, 0.14f * h), 2,
                      gold ? 0x8CFFFFFF : 0x59FFFFFF);
        if (gold) DrawSparkles(p, rect, 4, sparkleSeed, 0.16f * h);
    }
    p.strokePath(face, MakeRoundJoinPen(gold ? 0xFF7A4C06 : 0xFF96ECFF, 1.6f));
    // The em size starts from 0.42 of the height and is fitted to the width less 20 on each side.
    // The next line centres a text line taken as 1.02 em high: height 50 and size 20 put its top
    // 14.8 down.
    const float e = FitDisplayFontSize(p, label, 0.42f * h, w - 40);
    const float ly = y + (h - 1.02f * e) / 2;
    if (gold) {
        DrawDisplayText(p, label, e, x, ly, true, true, w, AlignCenter);
    } else {
        const QString up = UpperCaseUnits(label);
        const QRectF ink =
            DrawStrokedDisplayText(p, up, e, QRectF(x, ly, w, 2 * e), AlignCenter, AlignNear, true,
                                   0xFF032544, 3, QBrush(Qt::white));
        if (IsRecording() && !ink.isNull()) {
            RecordPaint({PaintOp::DisplayText, QStringLiteral("SlantedBlue"), up, ink, 0xFFFFFFFF,
                         e, QStringLiteral("Display"), false, up});
        }
    }
    RecordWidget("SlantedButton", rect, label, gold ? 0xFFF6C33A : 0xFF0F86CF);
}

void DrawSlantedButtonHover(QPainter& p, const QRectF& rect, const QString& label, bool hovered) {
    DrawSlantedButton(p, rect, label, true, 3);
    // Painted last, the wash of about 14 percent white also lightens the label and the inner half
    // of the border, while the halo outside the face stays as it was.
    if (hovered) p.fillPath(PolygonPath(SlantedFace(rect)), QBrush(ToQColor(0x23FFFFFF)));
}

float DrawToggleButton(QPainter& p, const QRectF& rect, const QString& label, bool on) {
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()),
                h = float(rect.height());
    if (on) DrawGlow(p, rect, 6, 0x8CAAFF28, 8);
    FillRoundRectGradient(
        p, rect, 6,
        on ? std::vector<ColorStop>{{0, 0xFFE2FF78}, {0.5f, 0xFFAAEC22}, {1, 0xFF70C400}}
           : std::vector<ColorStop>{{0, 0xFF96AA78}, {1, 0xFF607646}},
        int(GradientDirection::TopToBottom));
    FillRoundRect(p, QRectF(x + 6, y + 2, w - 12, 2), 1, 0x99FFFFFF);
    if (on) {
        // The sparkle clip must end before the border is drawn, or the outer half of that line
        // would be cut off. The seed comes from x, so toggles in different columns get different
        // seeds: x = 100 gives 37.
        StateGuard guard(p);
        p.setClipRect(rect, Qt::IntersectClip);
        DrawSparkles(p, rect, 3, x * 0.37f, 0.2f * h);
    }
    StrokeRoundedRect(p, rect, 6, on ? 0xFF4E8A00 : 0xFF465638, 1.5f);
    const QString up = UpperCaseUnits(label);
    // The text box is shifted down by 1, and the font follows the height: a toggle 25 high gets
    // size 12.
    const QPainterPath path =
        DisplayTextPath(up, 0.48f * h, QRectF(x, y + 1, w, h), AlignCenter, AlignCenter, true);
    p.fillPath(path, QBrush(ToQColor(on ? 0xFF162E00 : 0xFF283222)));
    if (IsRecording() && !path.isEmpty()) {
        RecordPaint({PaintOp::DisplayText, QStringLiteral("Toggle"), up, path.boundingRect(),
                     on ? 0xFF162E00u : 0xFF283222u, 0.48f * h, QStringLiteral("Display"), false,
                     up});
    }
    RecordWidget("ToggleButton", rect, label, on ? 0xFFAAEC22 : 0xFF607646);
    return w;
}

void DrawCheckbox(QPainter& p, const QRectF& rect, bool ticked, bool enabled) {
    FillRoundRectBordered(p, rect, 4, 0xCC03122A, enabled ? Palette.Accent : Palette.AccentFaint,
                          1.5f);
    // The tick uses fixed offsets from the top left corner and does not scale with the rectangle.
    // It reaches 13 across and 12 down, which suits a box of 17.
    if (ticked) {
        const double x = rect.x(), y = rect.y();
        StateGuard guard(p);
        p.setPen(MakePen(enabled ? Palette.Green : 0x7F86E83F, 2.5f));
        p.drawLine(QPointF(x + 4, y + 8.5), QPointF(x + 7, y + 12));
        p.drawLine(QPointF(x + 7, y + 12), QPointF(x + 13, y + 4.5));
    }
    RecordWidget("Checkbox", rect, ticked ? QStringLiteral("ticked") : QString(),
                 enabled ? Palette.Accent : Palette.AccentFaint);
}

void DrawRoundArrowButton(QPainter& p, const QRectF& rect, bool pointsRight) {
    // The guard covers the whole function because the pen and brush set for the chevron must not
    // leak into the caller's painting.
    StateGuard guard(p);
    QPainterPath circle;
    circle.addEllipse(rect);
    p.fillPath(circle, QBrush(ToQColor(0xB7030E20)));
    p.strokePath(circle, MakePen(0xD8FFD54A, 1.5f));
    const double cx = rect.center().x(), cy = rect.center().y();
    // The middle is moved 2 towards the tip and s mirrors the shape. With the centre at (20,20),
    // pointing right gives (17,12), (26,20), (17,28), and pointing left gives (23,12), (14,20),
    // (23,28).
    const double m = pointsRight ? cx + 2 : cx - 2;
    const double s = pointsRight ? -1 : 1;
    QPen pen = MakeRoundJoinPen(GoldDeep, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF points[3] = {QPointF(m + 5 * s, cy - 8), QPointF(m - 4 * s, cy),
                               QPointF(m + 5 * s, cy + 8)};
    p.drawPolyline(points, 3);
    RecordWidget("RoundArrowButton", rect,
                 pointsRight ? QStringLiteral("right") : QStringLiteral("left"), GoldDeep);
}

float DrawTabStrip(QPainter& p, float x, float y, float width,
                   const std::vector<TabStripItem>& tabs, const TabHandlerFactory& factory) {
    p.fillRect(QRectF(x, y, width, 52), ToQColor(0xEA031026));
    DrawHRule(p, x, y + 51, width, 0x4C3DE9FF);
    RecordWidget("TabStrip", QRectF(x, y, width, 52));
    // Without tabs the bar and its rule are still painted, and the caller reserves the same
    // height.
    if (tabs.empty()) return 52;
    const QFont& titleFont = *TrebuchetFont(13, true);
    const QFont& subtitleFont = *TrebuchetFont(11.5f, true);
    float tx = x + 14;
    for (unsigned i = 0; i < tabs.size(); ++i) {
        const auto& tab = tabs[i];
        // The wider of the two texts decides, plus 11 on each side: a title of 60 and a subtitle
        // of 80 give 102, and the next tab starts 108 further right.
        const float w = std::max(MeasureTextWidth(tab.subtitle, subtitleFont),
                                 MeasureTextWidth(tab.title, titleFont)) +
                        22;
        const QRectF r(tx, y + 8, w, 36);
        FillRoundRect(p, r, 8, 0xE5061E3E);
        StrokeRoundedRect(p, r, 8, 0x723DE9FF, 1);
        DrawStringInRect(p, tab.title, titleFont, QRectF(tx + 11, y + 10, w, 18), Palette.Text,
                         kNearLine);
        DrawStringInRect(p, tab.subtitle, subtitleFont, QRectF(tx + 11, y + 26, w, 16),
                         Palette.TextMuted, kNearLine);
        // The factory runs during painting, once per tab and only if the hook is set. The recorder
        // gets the region even without the hook.
        if (factory) {
            if (Hooks().addPageHitRegion) Hooks().addPageHitRegion(r, factory(i));
            RecordRegion(r, tab.title);
        }
        RecordWidget("Tab", r, tab.title);
        tx += w + 6;
    }
    return 52;
}

}  // namespace lodestar
