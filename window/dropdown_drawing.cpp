/*
 * Paints the select box of a drop-down, the frame of its open list and the list's rows. It only
 * draws: positions come from the caller, and no state is kept here.
 */
#include "window/dropdown_drawing.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace lodestar {
namespace {

// Splits 0xAARRGGBB: 0x7F3DE9FF gives red 61, green 233, blue 255 and alpha 127.
QColor Argb(unsigned c) { return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)); }

void BorderedBox(QPainter& g, const QRectF& r, float radius, unsigned fill, unsigned border) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    g.fillPath(p, Argb(fill));
    QPen pen(Argb(border), 1.5);
    pen.setJoinStyle(Qt::MiterJoin);
    g.strokePath(p, pen);
}

void Text(QPainter& g, const QRectF& r, const QString& text, bool bold, unsigned colour) {
    QFont f;
    f.setPixelSize(13);
    f.setBold(bold);
    // Set before the text is elided below, since the painter's metrics follow its current font.
    g.setFont(f);
    g.setPen(Argb(colour));
    g.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               g.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
}

}  // namespace

void DrawDropdownBox(QPainter& g, const QRectF& rect, const QString& valueText, bool open) {
    BorderedBox(g, rect, 8, 0xE5010C1C, open ? 0xFF3DE9FF : 0x7F3DE9FF);
    const float y = float(rect.y() + (rect.height() - 18) * 0.5);
    // In a box 200 wide the text runs from 12 to 178, exactly where the arrow's field starts.
    Text(g, QRectF(rect.x() + 12, y, rect.width() - 34, 18), valueText, true, 0xFFEAF8FF);
    Text(g, QRectF(rect.x() + rect.width() - 22, y, 16, 18), QString(QChar(0x25BE)), true,
         0xFFAEEFFF);
}

void DrawDropdownListFrame(QPainter& g, const QRectF& list) {
    BorderedBox(g, list, 8, 0xF9041630, 0xFF3DE9FF);
}

void DrawDropdownRow(QPainter& g, const QRectF& L, float r, const QString& label, bool first) {
    // The line fills the last pixel row of the 26-high first row.
    if (first) g.fillRect(QRectF(L.x() + 4, r + 25, L.width() - 8, 1), Argb(0x283DE9FF));
    Text(g, QRectF(L.x() + 14, r + 4, L.width() - 28, 18), label, first, 0xFFEAF8FF);
}

}  // namespace lodestar
