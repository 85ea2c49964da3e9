/*
 * Paints the Home page's pictures through the render cache, so that a repaint costs a blit instead
 * of a fresh drawing. The cached helpers build a key from what the picture depends on and hand the
 * cache a painter to run when it has no picture for that key. The panel, pill and in-place helpers
 * test for recording first and then paint straight to the target. The hashes turn document text
 * into short key parts.
 */
#include "pages/home/home_drawing.h"

#include <QPainterPath>
#include <algorithm>

#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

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
    // The icon is looked up by name when the painter runs, not when it is made, so the closure
    // holds no image pointer.
    return [name = std::move(iconName), src](QPainter& p, const QRectF& rect) {
        const QImage* image = GetIconBitmap(name);
        if (image) DrawImagePart(p, image, rect, src.isEmpty() ? QRectF(image->rect()) : src);
    };
}

void DrawImagePartCached(QPainter& p, const std::string& key, const QImage* image,
                         const QRectF& rect, QRectF src, float alpha) {
    if (!image || image->isNull()) return;
    if (src.isEmpty()) src = QRectF(image->rect());
    const QRect part = src.toAlignedRect();
    // The direct path needs a src on whole pixels inside the image. toAlignedRect rounds outward,
    // so x 0.5 with width 10 becomes 0 to 11, differs from src and goes through the cache.
    if (!IsRecording() && QRectF(part) == src && image->rect().contains(part) &&
        DeviceSizeOf(p, rect) == part.size()) {
        // The cached copy would hold the same pixels: draw the part where it lies in the image.
        const QImage view(image->constScanLine(part.y()) + std::size_t(part.x()) * 4, part.width(),
                          part.height(), image->bytesPerLine(), image->format());
        // The view borrows the image's memory, four bytes per pixel, so the image must be 32-bit
        // and stay alive during this call.
        DrawImagePixelAlignedAlpha(p, &view, rect.topLeft(), alpha);
        return;
    }
    const QImage* cached = GetCachedRender(
        p, key, rect,
        [image, src](QPainter& g, const QRectF& r) { DrawImagePart(g, image, r, src); });
    DrawImagePixelAlignedAlpha(p, cached, rect.topLeft(), alpha);
}

void DrawPagePanelCached(QPainter& p, const QRectF& rect) {
    if (IsRecording()) {
        DrawPagePanel(p, rect, 14, true);
        return;
    }
    constexpr float kMargin = 14;  // the glow's spread of 12, and room for its pen
    const QRectF grown = GrowRect(rect, kMargin);
    // Position is left out of the key: panels of equal size share one picture, painted at (14, 14)
    // inside it.
    const std::string key =
        "home-panel|" + std::to_string(rect.width()) + "x" + std::to_string(rect.height());
    const QImage* image = GetCachedRender(p, key, grown, [rect](QPainter& g, const QRectF&) {
        DrawPagePanel(g, QRectF(kMargin, kMargin, rect.width(), rect.height()), 14, true);
    });
    DrawImagePixelAligned(p, image, grown.topLeft());
}

float DrawSmallPillCached(QPainter& p, float x, float y, const QString& label, int style,
                          bool enabled) {
    if (IsRecording()) return DrawPillButton(p, x, y, label, style, PillSmall, enabled, 0);
    constexpr float kMargin = 10;  // the enabled pill's glow spreads 8
    const float width = MeasureTextWidth(label, *TrebuchetFont(12, true)) + 22;
    const QRectF rect(x, y, width, 24);
    const QRectF grown = GrowRect(rect, kMargin);
    // The label comes last, so a "|" inside it cannot make two different pills share a key.
    const std::string key =
        "home-pill|" + std::to_string(style) + (enabled ? "|on|" : "|off|") + label.toStdString();
    const QImage* image = GetCachedRender(p, key, grown, [&](QPainter& g, const QRectF&) {
        DrawPillButton(g, kMargin, kMargin, label, style, PillSmall, enabled, 0);
    });
    DrawImagePixelAligned(p, image, grown.topLeft());
    return width;
}

void DrawCachedInPlace(QPainter& p, const std::string& key, const QRectF& area,
                       const std::function<void(QPainter&)>& paint) {
    if (IsRecording()) {
        paint(p);
        return;
    }
    DrawCachedRender(p, key, area, [&](QPainter& g, const QRectF&) {
        // paint works in page coordinates: with area at (12, 164), page point (20, 170) lands on
        // (8, 6) of the picture.
        g.translate(-area.topLeft());
        paint(g);
    });
}

std::string HashText(std::string_view bytes) { return std::to_string(Fnv1a64(bytes)); }

std::string HashText(const QString& text) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()) * 2);
    for (const QChar unit : text) {
        // Low byte first whatever the machine's byte order: "A" gives 0x41, 0x00.
        bytes.push_back(char(unit.unicode() & 0xFF));
        bytes.push_back(char(unit.unicode() >> 8));
    }
    return HashText(std::string_view(bytes));
}

}  // namespace lodestar
