/*
 * Draws the backdrop behind the pages on a fixed 1280 by 820 area, and passes the frame's other
 * drawing and content calls on to the toolkit and the content store. The calendar glyph goes
 * through a replaceable function, and nothing is drawn while that is empty.
 */
#include "window/frame_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include "window/content/content.h"
#include "window/content/format_core.h"
#include "window/page_frame.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"

namespace lodestar {

void PinContentForPaint() { PinLatestContent(); }

void EnsureDisplayFamilyForPaint() { EnsureDisplayFamily(); }

namespace {

// The picture runs on below the window's bottom edge; that part is never rendered.
const QRectF kWindowArea(0, 0, 1280, 820);

}  // namespace

void DrawHomeBackground(QPainter& g, const QRectF& rect) {
    // Icon and visible area must stay the same as in PrepareHomeBackground, or the render made
    // ahead would be for another part.
    DrawIconCachedPart(g, kHomeBackgroundIcon, rect, kWindowArea);
}

void PrepareHomeBackground(QPainter& g, const QImage& picture, const QRectF& rect) {
    PrepareIconPart(g, kHomeBackgroundIcon, picture, rect, kWindowArea);
}

void DrawScrollThumb(QPainter& g, const QRectF& thumb) { FillRoundRect(g, thumb, 3, 0x8C3DE9FF); }

void DrawCheckoutPanelBackground(QPainter& g, const QRectF& panel) {
    FillRoundRectGradient(g, panel, 16, {{0.0f, 0xFF0D3460}, {1.0f, 0xFF061B36}}, 1);
}

void DrawSpinnerAt(QPainter& g, const QRectF& rect, float time) { DrawSpinner(g, rect, time); }

// Only the bare address goes out, which does not keep the snapshot alive for the caller.
const void* PublishedContentIdentity() { return CopyContentSnapshot().get(); }

// Returned by reference so that assigning to it installs the painter. The static is made on first
// use, so it can be set before this file's other code has run.
CalendarGlyphFn& CalendarGlyphPainter() {
    static CalendarGlyphFn painter;
    return painter;
}

void DrawCalendarDayGlyph(QPainter& g, float x, float y, float scale, bool active) {
    const CalendarGlyphFn& painter = CalendarGlyphPainter();
    if (!painter) return;
    const int day = int(CivilFromDays(TodayDayNumber()).day);
    painter(g, x, y, scale, day, active);
}

// Paints from back to front: base gradient, glow, scan lines, dark rim, orbs. Most layers are
// translucent and blend with what lies below, so changing the order changes the picture.
void DrawBackdropScene(QPainter& g) {
    FillRoundRectGradient(
        g, QRectF(0, 0, 1280, 820), 0,
        {{0.0f, 0xFF0C3C73}, {0.38f, 0xFF0A3468}, {0.72f, 0xFF082C5B}, {1.0f, 0xFF062449}}, 1);
    {
        // The centre lies above the window, at y -65.6, so only the lower part of the glow shows,
        // down to about y 385. Stop 0 is the rim and stop 1 the centre, hence clear at the edge.
        const QRectF e(128, -516.6, 1024, 902);
        QPainterPath p;
        p.addEllipse(e);
        g.fillPath(p, PathGradientBrush(e.center(), float(e.width() / 2), float(e.height() / 2),
                                        e.center(), {{0.0f, 0x0060B2EC}, {1.0f, 0x6B60B2EC}}));
    }
    // One row in three is darkened: 2, 5, 8 and so on to 818.
    for (int y = 2; y < 820; y += 3) g.fillRect(QRectF(0, y, 1280, 1), ToQColor(0x4C010C20));
    {
        // Clear in the middle (from 0.45 of the way in from the rim), dark at the rim and
        // outside the ellipse.
        const QRectF e(-128, -82, 1536, 984);
        QPainterPath p;
        p.addEllipse(e);
        g.fillPath(p, PathGradientBrush(
                          e.center(), float(e.width() / 2), float(e.height() / 2), e.center(),
                          {{0.0f, 0x8C020C1E}, {0.45f, 0x00020C1E}, {1.0f, 0x00020C1E}}));
        QPainterPath outside;
        // With the odd-even rule the area inside both shapes stays unfilled, so within the window
        // only the corners beyond the ellipse are darkened, in the rim's own colour so that no
        // edge shows.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(0, 0, 1280, 820));
        outside.addEllipse(e);
        g.fillPath(outside, ToQColor(0x8C020C1E));
    }
    // Each entry is left and top as shares of the window, then the diameter in pixels: the first
    // gives a circle 20 across with its box at (76.8, 672.4).
    static const float kOrbs[14][3] = {{0.06f, 0.82f, 20}, {0.14f, 0.95f, 30}, {0.23f, 0.71f, 11},
                                       {0.31f, 0.90f, 22}, {0.42f, 0.98f, 14}, {0.55f, 0.86f, 34},
                                       {0.63f, 0.78f, 12}, {0.71f, 0.93f, 26}, {0.80f, 0.83f, 17},
                                       {0.88f, 0.96f, 38}, {0.95f, 0.72f, 21}, {0.985f, 0.55f, 26},
                                       {0.02f, 0.60f, 14}, {0.48f, 0.66f, 10}};
    for (const auto& orb : kOrbs) {
        const float d = orb[2];
        const QRectF c(orb[0] * 1280, orb[1] * 820, d, d);
        QPainterPath p;
        p.addEllipse(c);
        // The gradient's inner point sits up and to the left of the centre, which puts the pale
        // highlight there; for a diameter of 20 it is 7 right and 6 down from the box's corner.
        g.fillPath(p, PathGradientBrush(
                          c.center(), d / 2, d / 2, QPointF(c.x() + 0.35 * d, c.y() + 0.3 * d),
                          {{0.0f, 0x0086E83F}, {0.4f, 0x2886E83F}, {1.0f, 0x7FD6FFAA}}));
        g.strokePath(p, MakePen(0x38C6FF82, 1.2f));
    }
}

}  // namespace lodestar
