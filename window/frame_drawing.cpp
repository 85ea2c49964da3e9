#include "window/frame_drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "window/page_frame.h"

namespace lodestar {
namespace {

QColor Argb(unsigned c) { return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)); }

}  // namespace

void PinContentForPaint() {}

void EnsureDisplayFamilyForPaint() {}

void DrawHomeBackground(QPainter&, const QRectF&) {}

void DrawScrollThumb(QPainter& g, const QRectF& thumb) {
    QPainterPath path;
    path.addRoundedRect(thumb, 3, 3);
    g.fillPath(path, Argb(0x8C3DE9FF));
}

void DrawCheckoutPanelBackground(QPainter& g, const QRectF& panel) {
    QLinearGradient grad(panel.topLeft(), panel.bottomLeft());
    grad.setColorAt(0, Argb(0xFF0D3460));
    grad.setColorAt(1, Argb(0xFF061B36));
    QPainterPath path;
    path.addRoundedRect(panel, 16, 16);
    g.fillPath(path, grad);
}

void DrawSpinnerAt(QPainter&, const QRectF&, float) {}

const void* PublishedContentIdentity() { return nullptr; }

void FillVerticalGradient(QPainter& g, const QRectF& rect,
                          const std::vector<std::pair<float, unsigned>>& stops) {
    QLinearGradient grad(rect.topLeft(), rect.bottomLeft());
    for (const auto& [pos, colour] : stops) grad.setColorAt(pos, Argb(colour));
    g.fillRect(rect, grad);
}

void DrawBackdropScene(QPainter& g) {
    FillVerticalGradient(g, QRectF(0, 0, 1280, 820),
                         {{0.0f, 0xFF0C3C73}, {0.38f, 0xFF0A3468}, {0.72f, 0xFF082C5B},
                          {1.0f, 0xFF062449}});
    {
        // Top glow.
        const QRectF e(128, -516.6, 1024, 902);
        QPainterPath p;
        p.addEllipse(e);
        QRadialGradient rg(e.center(), e.width() / 2);
        rg.setColorAt(0, Argb(0x6B60B2EC));
        rg.setColorAt(1, Argb(0x0060B2EC));
        QTransform t;
        t.translate(e.center().x(), e.center().y());
        t.scale(1, e.height() / e.width());
        t.translate(-e.center().x(), -e.center().y());
        QBrush b(rg);
        b.setTransform(t);
        g.fillPath(p, b);
    }
    for (int y = 2; y < 820; y += 3) g.fillRect(QRectF(0, y, 1280, 1), Argb(0x4C010C20));
    {
        // Vignette: clear in the middle, dark towards the rim and outside the ellipse.
        const QRectF e(-128, -82, 1536, 984);
        QRadialGradient rg(e.center(), e.width() / 2);
        rg.setColorAt(0, Argb(0x00020C1E));
        rg.setColorAt(0.55, Argb(0x00020C1E));
        rg.setColorAt(1, Argb(0x8C020C1E));
        QTransform t;
        t.translate(e.center().x(), e.center().y());
        t.scale(1, e.height() / e.width());
        t.translate(-e.center().x(), -e.center().y());
        QBrush b(rg);
        b.setTransform(t);
        QPainterPath p;
        p.addEllipse(e);
        g.fillPath(p, b);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(0, 0, 1280, 820));
        outside.addEllipse(e);
        g.fillPath(outside, Argb(0x8C020C1E));
    }
    static const float kOrbs[14][3] = {
        {0.06f, 0.82f, 20}, {0.14f, 0.95f, 30}, {0.23f, 0.71f, 11}, {0.31f, 0.90f, 22},
        {0.42f, 0.98f, 14}, {0.55f, 0.86f, 34}, {0.63f, 0.78f, 12}, {0.71f, 0.93f, 26},
        {0.80f, 0.83f, 17}, {0.88f, 0.96f, 38}, {0.95f, 0.72f, 21}, {0.985f, 0.55f, 26},
        {0.02f, 0.60f, 14}, {0.48f, 0.66f, 10}};
    for (const auto& orb : kOrbs) {
        const float d = orb[2];
        const QRectF c(orb[0] * 1280, orb[1] * 820, d, d);
        QRadialGradient rg(c.center(), d / 2, QPointF(c.x() + 0.35 * d, c.y() + 0.3 * d));
        // Stops count from the centre here, from the rim in the design: reversed once.
        rg.setColorAt(0, Argb(0x7FD6FFAA));
        rg.setColorAt(0.6, Argb(0x2886E83F));
        rg.setColorAt(1, Argb(0x0086E83F));
        QPainterPath p;
        p.addEllipse(c);
        g.fillPath(p, rg);
        QPen pen(Argb(0x38C6FF82), 1.2);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        g.strokePath(p, pen);
    }
}

}  // namespace lodestar
