/*
 * Paints an ellipse as a filled path and, while recording is on, reports the same rectangle and
 * colour as a paint record.
 */
#include "window/toolkit/fill_ellipse.h"

#include <QPainterPath>

#include "window/toolkit/paint_recorder.h"

namespace lodestar {

void FillEllipse(QPainter& p, const QRectF& rect, Argb color) {
    QPainterPath path;
    path.addEllipse(rect);
    p.fillPath(path, QBrush(ToQColor(color)));
    // Ordinary paints skip building the record.
    if (IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::Fill;
        r.name = QStringLiteral("Ellipse");
        r.rect = rect;
        r.color = color;
        RecordPaint(std::move(r));
    }
}

}  // namespace lodestar
