#include "pages/data/data_drawing.h"

#include <QPainterPath>

#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/text.h"

namespace lodestar {

void FillEllipse(QPainter& p, const QRectF& rect, Argb color) {
    QPainterPath path;
    path.addEllipse(rect);
    p.fillPath(path, QBrush(ToQColor(color)));
    if (IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::Fill;
        r.name = QStringLiteral("Ellipse");
        r.rect = rect;
        r.color = color;
        RecordPaint(std::move(r));
    }
}

void DrawCloseButton(QPainter& p, float x, float y) {
    const QRectF circle(x, y, 30, 30);
    QPainterPath path;
    path.addEllipse(circle);
    p.fillPath(path, PathGradientBrush(circle.center(), 15, 15, QPointF(x + 10.5, y + 9),
                                       {{0, 0xFF9E0C0C}, {0.45f, 0xFFE3261C}, {1, 0xFFFF9A8A}}));
    p.strokePath(path, MakePen(0xE5FFFFFF, 2));
    QPen cross = MakePen(0xFFFFFFFF, 3.5f);
    cross.setCapStyle(Qt::RoundCap);
    p.setPen(cross);
    p.drawLine(QPointF(x + 10, y + 10), QPointF(x + 20, y + 20));
    p.drawLine(QPointF(x + 20, y + 10), QPointF(x + 10, y + 20));
    p.setPen(Qt::NoPen);
    RecordWidget("CloseButton", circle);
}

void DrawGoldFigure(QPainter& p, const QString& text, float emSize, float x, float y,
                    const QRectF& gradientRect) {
    const QPainterPath path =
        DisplayTextPath(text, emSize, QRectF(x, y, 0, 0), AlignNear, AlignNear, false);
    p.strokePath(path, MakeRoundJoinPen(Palette.Umber, 3.5f));
    p.fillPath(path, LinearGradientBrush(gradientRect, GradientDirection::TopToBottom,
                                         {{0, 0xFFFFF6C4}, {1, 0xFFFFC43C}}));
    if (IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::DisplayText;
        r.name = QStringLiteral("Figure");
        r.text = text;
        r.rect = path.boundingRect();
        r.size = emSize;
        RecordPaint(std::move(r));
    }
}

}  // namespace lodestar
