// The drawing of the drop-down's box, list frame and rows (toolkit shapes and text).
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace lodestar {

// The select box: rounded box, value text and arrow.
void DrawDropdownBox(QPainter& g, const QRectF& rect, const QString& valueText, bool open);
// The pop-up list's glow and bordered box.
void DrawDropdownListFrame(QPainter& g, const QRectF& list);
// One row at top r of list L; the first is bold with a separator under it.
void DrawDropdownRow(QPainter& g, const QRectF& list, float r, const QString& label, bool first);

}  // namespace lodestar
