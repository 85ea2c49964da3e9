#include "pages/home/home_drawing.h"

#include <QPainterPath>

#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"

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

void DrawImagePart(QPainter& p, const QImage* image, const QRectF& dest, const QRectF& src) {
    if (!image || image->isNull()) return;
    p.drawImage(dest, *image, src);
    if (IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::Image;
        r.name = QStringLiteral("Part");
        r.rect = dest;
        RecordPaint(std::move(r));
    }
}

CachePainter DrawIconPart(std::string iconName, QRectF src) {
    return [name = std::move(iconName), src](QPainter& p, const QRectF& rect) {
        const QImage* image = GetIconBitmap(name);
        if (image) DrawImagePart(p, image, rect, src.isEmpty() ? QRectF(image->rect()) : src);
    };
}

std::string HashText(std::string_view bytes) { return std::to_string(Fnv1a64(bytes)); }

std::string HashText(const QString& text) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()) * 2);
    for (const QChar unit : text) {
        bytes.push_back(char(unit.unicode() & 0xFF));
        bytes.push_back(char(unit.unicode() >> 8));
    }
    return HashText(std::string_view(bytes));
}

}  // namespace lodestar
