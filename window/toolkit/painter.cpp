/*
 * Builds the Qt values that drawing code works with: packed colours, blank images, pens, gradient
 * brushes and recoloured images. Nothing is remembered between calls; the functions return fresh
 * values, apart from SetRenderQuality, which changes the painter it is given. Images are handed
 * out as premultiplied ARGB, and ApplyColorMatrix leaves that form only for its arithmetic. Edge
 * cases are brought into range, so a zero size, a zero radius or an empty stop list still gives a
 * usable result.
 */
#include "window/toolkit/painter.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace lodestar {

// The alpha is cut, not rounded: 0.5 gives 127.5 and so the byte 0x7F.
Argb MakeArgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float alpha) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    const auto alphaByte = Argb(std::trunc(a * 255.0f));
    return (alphaByte << 24) | (Argb(red) << 16) | (Argb(green) << 8) | Argb(blue);
}

Argb PaletteEntry(int index) {
    // The order here fixes what each index means, so index 4 is Gold; moving an entry changes the
    // colour callers get.
    const Argb table[16] = {
        Palette.Accent,  Palette.AccentLight, Palette.Sky,       Palette.Green,
        Palette.Gold,    Palette.Orange,      Palette.Purple,    Palette.Pink,
        Palette.Text,    Palette.TextMuted,   Palette.Navy,      Palette.Red,
        Palette.Divider, Palette.AccentFaint, Palette.PanelDark, Palette.Umber,
    };
    return index >= 0 && index < 16 ? table[index] : 0;
}

QImage NewBackBuffer(int width, int height, bool cleared) {
    // A size of zero or less becomes 1, because an empty QImage is null and cannot be painted on.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    // 72 dpi: font point sizes are pixel sizes on toolkit surfaces.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    // Without the fill the pixels are uninitialised memory, so the caller must write every one of
    // them.
    if (cleared) image.fill(Qt::transparent);
    return image;
}

void SetRenderQuality(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

DevicePixelPlace PlaceOnDevicePixel(const QTransform& toDevice, QPointF point) {
    const QPointF at = toDevice.map(point);
    // Floor, not a plain cast, keeps the fraction positive left of the origin: -0.25 gives pixel
    // -1 and fraction 0.75, where a cast would give pixel 0 and -0.25.
    const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    return {whole, at - QPointF(whole)};
}

bool MovesByWholePixels(const QTransform& toDevice) {
    // Mirroring also counts as a scale in Qt, so the signs of both factors are tested separately.
    return toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
}

QPen MakePen(Argb color, float width) {
    QPen pen(ToQColor(color));
    pen.setWidthF(width);
    // Qt's own defaults are square caps, bevel joins and a mitre limit of 2, so all three are set
    // here.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    return pen;
}

QPen MakeRoundJoinPen(Argb color, float width) {
    QPen pen = MakePen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QBrush LinearGradientBrush(const QRectF& rect, GradientDirection direction,
                           const std::vector<ColorStop>& stops) {
    QLinearGradient g;
    if (direction == GradientDirection::LeftToRight) {
        g = QLinearGradient(rect.left(), rect.top(), rect.right(), rect.top());
    } else {
        g = QLinearGradient(rect.left(), rect.top(), rect.left(), rect.bottom());
    }
    // Past the end edge the colours start again from the first stop, so a fill reaching beyond
    // rect shows a hard seam there.
    g.setSpread(QGradient::RepeatSpread);
    QGradientStops qs;
    for (const auto& s : stops)
        qs.push_back({std::clamp<double>(s.position, 0, 1), ToQColor(s.color)});
    // Qt paints a gradient without stops from black to white; one transparent stop makes it draw
    // nothing.
    if (qs.empty()) qs.push_back({0, Qt::transparent});
    g.setStops(qs);
    return QBrush(g);
}

QBrush PathGradientBrush(QPointF centre, float radiusX, float radiusY, QPointF focal,
                         const std::vector<ColorStop>& rimToCentre) {
    // Work in the unit circle and map it onto the ellipse with the brush transform; the focal
    // point is mapped back into unit space. Qt counts from the focal point, so reverse once.
    const double rx = std::max(radiusX, 1e-4f), ry = std::max(radiusY, 1e-4f);
    // The radii are at least 1e-4, so a flat ellipse does not divide by zero.
    QPointF f((focal.x() - centre.x()) / rx, (focal.y() - centre.y()) / ry);
    const double len = std::hypot(f.x(), f.y());
    // The focal point must stay inside the circle, so one on or past the rim is pulled back along
    // its own direction to 0.999.
    if (len > 0.999) f *= 0.999 / len;
    QRadialGradient g(QPointF(0, 0), 1.0, f);
    g.setSpread(QGradient::PadSpread);
    QGradientStops qs;
    // Walking backwards keeps the positions ascending after the flip: rim stops 0 and 0.25 become
    // 1 and 0.75, with 0.75 added first.
    for (auto it = rimToCentre.rbegin(); it != rimToCentre.rend(); ++it) {
        qs.push_back({std::clamp<double>(1.0 - it->position, 0, 1), ToQColor(it->color)});
    }
    if (qs.empty()) qs.push_back({0, Qt::transparent});
    g.setStops(qs);
    QBrush brush(g);
    QTransform t;
    t.translate(centre.x(), centre.y());
    // The scale applies to a point before the translation, so the unit point (1, 0) lands at
    // centre.x + rx.
    t.scale(rx, ry);
    brush.setTransform(t);
    return brush;
}

ColorMatrix ColorMatrix::Identity() {
    ColorMatrix c;
    for (int i = 0; i < 5; ++i) c.m[i][i] = 1.0f;
    return c;
}

ColorMatrix ColorMatrix::Opacity(float alpha) {
    ColorMatrix c = Identity();
    c.m[3][3] = alpha;
    return c;
}

ColorMatrix ColorMatrix::BrightnessAlpha(float brightness, float alpha) {
    ColorMatrix c = Identity();
    c.m[0][0] = c.m[1][1] = c.m[2][2] = brightness;
    c.m[3][3] = alpha;
    return c;
}

ColorMatrix ColorMatrix::Greyscale(float alpha) {
    ColorMatrix c;
    const float w[3] = {0.299f, 0.587f, 0.114f};
    for (int row = 0; row < 3; ++row) {
        // Each of the three output columns gets the same weights, so red, green and blue come out
        // equal: pure green turns into 150 in all of them.
        for (int col = 0; col < 3; ++col) c.m[row][col] = w[row];
    }
    c.m[3][3] = alpha;
    c.m[4][4] = 1.0f;
    return c;
}

QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& matrix) {
    // Colour matrices work on straight (non-premultiplied) colours.
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    const auto& m = matrix.m;
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const float v[5] = {qRed(in[x]) / 255.0f, qGreen(in[x]) / 255.0f, qBlue(in[x]) / 255.0f,
                                qAlpha(in[x]) / 255.0f, 1.0f};
            int c[4];
            for (int col = 0; col < 4; ++col) {
                float s = 0;
                // The column picks the output channel and the row the input; row 4 meets the
                // constant 1 and so adds an offset.
                for (int row = 0; row < 5; ++row) s += v[row] * m[row][col];
                // Clamping comes before the conversion to a byte: brightness 1.5 on a channel of
                // 200 would be 300 and stays at 255.
                c[col] = int(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
            }
            dst[x] = qRgba(c[0], c[1], c[2], c[3]);
        }
    }
    QImage result = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(1.0);
    return result;
}

}  // namespace lodestar
