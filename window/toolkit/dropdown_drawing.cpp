/*
 * Paints a drop-down in pieces that keep no state between calls; the list frame must be drawn
 * before its rows, or its nearly opaque fill would cover them.
 */
#include "window/toolkit/dropdown_drawing.h"

#include <QPainter>

#include "window/toolkit/fonts.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

void DrawDropdownBox(QPainter& g, const QRectF& rect, const QString& valueText, bool open) {
    FillRoundRectBordered(g, rect, 8, 0xE5010C1C, open ? Palette.Accent : 0x7F3DE9FF, 1.5f);
    // Centres the 18-high text line: a box 30 high at y 100 puts it at 106.
    const float y = float(rect.y() + (rect.height() - 18) * 0.5);
    const QFont& font = *TrebuchetFont(13, true);
    // The text starts 12 in and ends 22 before the right edge, where the arrow's area begins.
    DrawStringInRect(g, valueText, font, QRectF(rect.x() + 12, y, rect.width() - 34, 18),
                     Palette.Text, kNearLine);
    DrawStringInRect(g, QString(QChar(0x25BE)), font,
                     QRectF(rect.x() + rect.width() - 22, y, 16, 18), Palette.AccentLight,
                     kNearLine);
}

void DrawDropdownListFrame(QPainter& g, const QRectF& list) {
    DrawGlow(g, list, 8, 0x99000000, 10);
    FillRoundRectBordered(g, list, 8, 0xF9041630, Palette.Accent, 1.5f);
}

void DrawDropdownRow(QPainter& g, const QRectF& L, float r, const QString& label, bool first) {
    // The rule sits 3 below the text area, which ends at r + 22.
    if (first) DrawHRule(g, float(L.x() + 4), r + 25, float(L.width() - 8), Palette.Divider);
    DrawStringInRect(g, label, *TrebuchetFont(13, first),
                     QRectF(L.x() + 14, r + 4, L.width() - 28, 18), Palette.Text, kNearLine);
}

}  // namespace lodestar
