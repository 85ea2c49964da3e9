#include "window/toolkit/text.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"

namespace lodestar {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

QFontMetricsF Metrics(const QFont& font) { return QFontMetricsF(font, TextReferenceDevice()); }

struct LineSpan {
    int start;
    int length;
};

QString StripLineEnd(QString s);

// Lines of text wrapped at width (words first, anywhere when a word is longer than the line).
// A text of one line whose width, without the spaces that end it, fits is that line: the
// line breaking would keep it whole, so it is only measured (its width goes to *fitting).
std::vector<LineSpan> WrapLines(const QString& text, const QFont& font, float width, bool wrap,
                                std::optional<qreal>* fitting = nullptr) {
    std::vector<LineSpan> lines;
    if (wrap && width > 0 && !text.contains(u'\n')) {
        const qreal advance = Metrics(font).horizontalAdvance(StripLineEnd(text));
        if (advance <= width) {
            if (fitting) *fitting = advance;
            lines.push_back({0, int(text.size())});
            return lines;
        }
    }
    if (!wrap || width <= 0) {
        // Hard line breaks still start new lines.
        int start = 0;
        for (int i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n') {
                lines.push_back({start, i - start});
                start = i + 1;
            }
        }
        return lines;
    }
    QTextLayout layout(text, font, TextReferenceDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

QString StripLineEnd(QString s) {
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\n' || s.back() == u'\r')) s.chop(1);
    return s;
}

// The rest of the text cut to width with an ellipsis, at a word or at a character; *advance is
// set to the width of what is returned when that was measured on the way. known is the width
// of the rest without its line end, when the caller measured it already.
QString TrimToWidth(const QString& rest, const QFontMetricsF& fm, float width, Trimming trimming,
                    std::optional<qreal>* advance = nullptr, std::optional<qreal> known = {}) {
    const QString whole = StripLineEnd(rest);
    const qreal wholeAdvance = known ? *known : fm.horizontalAdvance(whole);
    if (wholeAdvance <= width || trimming == Trimming::None) {
        if (advance) *advance = wholeAdvance;
        return whole;
    }
    if (trimming == Trimming::Word) {
        for (int k = int(whole.size()) - 1; k > 0; --k) {
            if (whole[k] != u' ') continue;
            const QString candidate = StripLineEnd(whole.left(k)) + kEllipsis;
            if (fm.horizontalAdvance(candidate) <= width) return candidate;
        }
    }
    return fm.elidedText(whole, Qt::ElideRight, width);
}

}  // namespace

float MeasureTextWidth(const QString& text, const QFont& font) {
    return float(Metrics(font).horizontalAdvance(text)) + 0.12f * FontEmSize(font);
}

float FontLineHeight(const QFont& font) { return float(Metrics(font).lineSpacing()); }

float MeasureTextHeight(const QString& text, const QFont& font, float width) {
    if (text.isEmpty()) return 0;
    const auto lines = WrapLines(text, font, width, true);
    return float(lines.size()) * FontLineHeight(font);
}

namespace {

// The lines DrawStringInRect lays the text out in, with the width of a text that fits on one
// line when that was measured.
struct LaidOutLines {
    std::vector<LineSpan> lines;
    std::optional<qreal> fitting;
};

LaidOutLines LayOutLines(const QString& text, const QFont& font, float width, bool noWrap) {
    LaidOutLines out;
    out.lines = WrapLines(text, font, width, !noWrap && width > 0, &out.fitting);
    return out;
}

// DrawStringInRect with the text already laid out in lines for the rect's width.
void DrawLaidOutString(QPainter& p, const QString& text, const QFont& font, const QRectF& rect,
                       Argb color, const StringLayout& layout, LaidOutLines laidOut) {
    const QFontMetricsF fm = Metrics(font);
    const float lineHeight = float(fm.lineSpacing());
    const float width = float(rect.width());
    const bool bounded = width > 0;
    const std::optional<qreal> fitting = laidOut.fitting;
    auto& lines = laidOut.lines;
    // Only whole lines that fit the box are shown (at least one), the last one trimmed.
    int visible = int(lines.size());
    if (rect.height() > 0) {
        const int fit = std::max(1, int(std::floor((rect.height() + 0.01) / lineHeight)));
        visible = std::min(visible, fit);
    }
    std::vector<QString> shown;
    // A line's width is measured only where its alignment needs it, and once.
    std::vector<std::optional<qreal>> advances;
    for (int i = 0; i < visible; ++i) {
        const auto& span = lines[size_t(i)];
        const bool last = i == visible - 1;
        QString line;
        std::optional<qreal> advance;
        if (last && bounded && layout.trimming != Trimming::None) {
            const QString rest =
                layout.noWrap ? text.mid(span.start, span.length) : text.mid(span.start);
            line = TrimToWidth(rest, fm, width, layout.trimming, &advance,
                               span.start == 0 ? fitting : std::nullopt);
        } else {
            line = StripLineEnd(text.mid(span.start, span.length));
        }
        shown.push_back(line);
        advances.push_back(advance);
    }
    const float blockHeight = float(shown.size()) * lineHeight;
    float top = float(rect.top());
    // A box without width or height aligns on its edge as on a point: centred text is centred
    // on it, far text ends at it.
    const float boxWidth = std::max(width, 0.0f);
    const float boxHeight = std::max(float(rect.height()), 0.0f);
    if (layout.vAlign == AlignCenter) top += (boxHeight - blockHeight) / 2;
    if (layout.vAlign == AlignFar) top += boxHeight - blockHeight;
    {
        StateGuard guard(p);
        p.setFont(DeviceFont(p, font));
        p.setPen(QPen(ToQColor(color)));
        for (size_t i = 0; i < shown.size(); ++i) {
            float x = float(rect.left());
            if (layout.hAlign == AlignCenter || layout.hAlign == AlignFar) {
                const float advance =
                    float(advances[i] ? *advances[i] : fm.horizontalAdvance(shown[i]));
                x += layout.hAlign == AlignCenter ? (boxWidth - advance) / 2 : boxWidth - advance;
            }
            p.drawText(QPointF(x, top + float(i) * lineHeight + fm.ascent()), shown[i]);
        }
    }
    if (IsRecording()) {
        QStringList lines;
        for (const QString& line : shown) lines << line;
        RecordPaint({PaintOp::Text, QStringLiteral("String"), text, rect, color, FontEmSize(font),
                     FontRequestedFamily(font), font.weight() >= QFont::Bold, lines.join(u'\n')});
    }
}

}  // namespace

void DrawStringInRect(QPainter& p, const QString& text, const QFont& font, const QRectF& rect,
                      Argb color, const StringLayout& layout) {
    if (text.isEmpty()) return;
    DrawLaidOutString(p, text, font, rect, color, layout,
                      LayOutLines(text, font, float(rect.width()), layout.noWrap));
}

void DrawStringAt(QPainter& p, const QString& text, const QFont& font, QPointF point, Argb color) {
    if (text.isEmpty()) return;
    const QFontMetricsF fm = Metrics(font);
    {
        StateGuard guard(p);
        p.setFont(DeviceFont(p, font));
        p.setPen(QPen(ToQColor(color)));
        p.drawText(QPointF(point.x(), point.y() + fm.ascent()), text);
    }
    if (IsRecording()) {
        RecordPaint({PaintOp::Text, QStringLiteral("String"), text,
                     QRectF(point, QSizeF(fm.horizontalAdvance(text), fm.lineSpacing())), color,
                     FontEmSize(font), FontRequestedFamily(font), font.weight() >= QFont::Bold,
                     text});
    }
}

float DrawWrappedText(QPainter& p, const QString& text, const QFont& font, float x, float y,
                      float width, Argb color, int maxLines) {
    if (text.isEmpty()) return 0;
    // Laid out once: the lines give the height (as MeasureTextHeight counts it) and are drawn.
    LaidOutLines laidOut = LayOutLines(text, font, width, false);
    float h = float(laidOut.lines.size()) * FontLineHeight(font);
    if (maxLines != 0) h = std::min(float(maxLines) * FontLineHeight(font) + 1.0f, h);
    if (h <= 0) return 0;
    DrawLaidOutString(p, text, font, QRectF(x, y, width, h + 2), color,
                      {AlignNear, AlignNear, Trimming::Word, false}, std::move(laidOut));
    return h;
}

void DrawTextInRect(QPainter& p, const QString& text, const QFont& font, const QRectF& rect,
                    Argb color, int hAlign, int vAlign, bool wrap) {
    DrawStringInRect(p, text, font, rect, color, {hAlign, vAlign, Trimming::Character, !wrap});
}

float DrawSpacedCaps(QPainter& p, const QString& text, const QFont& font, float x, float y,
                     Argb color, float spacing) {
    const QString up = UpperCaseUnits(text);
    const QFontMetricsF fm = Metrics(font);
    const float em = FontEmSize(font);
    float cx = x;
    {
        StateGuard guard(p);
        p.setFont(DeviceFont(p, font));
        p.setPen(QPen(ToQColor(color)));
        for (const QChar unit : up) {
            if (unit == u' ') {
                cx += 0.32f * em;
            } else {
                const QString one(unit);
                p.drawText(QPointF(cx, y + fm.ascent()), one);
                cx += float(fm.horizontalAdvance(one));
            }
            cx += spacing;
        }
    }
    const float width = cx - x - spacing;
    if (IsRecording() && !up.isEmpty()) {
        RecordPaint({PaintOp::Text, QStringLiteral("SpacedCaps"), up,
                     QRectF(x, y, width, fm.lineSpacing()), color, em, FontRequestedFamily(font),
                     font.weight() >= QFont::Bold, up});
    }
    return width;
}

float DrawKicker(QPainter& p, const QString& text, float x, float y, Argb color) {
    return DrawSpacedCaps(p, text, *TrebuchetFont(11.5f, true), x, y, color, 1.4f);
}

float DrawKickerSmall(QPainter& p, const QString& text, float x, float y, Argb color) {
    return DrawSpacedCaps(p, text, *TrebuchetFont(11.0f, true), x, y, color, 1.1f);
}

namespace {

// Display text laid out at one em size: its glyphs and the union of their ink bounds.
struct DisplayInk {
    const DisplayFace* face = nullptr;
    float em = 0;
    std::vector<DisplayGlyph> glyphs;
    QRectF bounds;  // empty without ink
};

DisplayInk LayOutDisplayText(const QString& text, float em, const QRectF& layout, int hAlign,
                             int vAlign, bool wrap) {
    DisplayInk ink;
    ink.face = DisplayFamily();
    ink.em = em;
    const DisplayFace* face = ink.face;
    if (!face || text.isEmpty() || em <= 0) return ink;
    const float width = float(layout.width());
    std::vector<QString> lines;
    for (const QString& paragraph : text.split(u'\n')) {
        if (!wrap || width <= 0) {
            lines.push_back(paragraph);
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(u' ')) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && face->Advance(candidate, em) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.push_back(line);
    }
    const float lineSpacing = face->LineSpacing(em);
    const float ascent = face->Ascent(em);
    const float blockHeight = float(lines.size()) * lineSpacing;
    float top = float(layout.top());
    // A layout without width or height aligns on its edge as on a point.
    const float boxWidth = std::max(width, 0.0f);
    const float boxHeight = std::max(float(layout.height()), 0.0f);
    if (vAlign == AlignCenter) top += (boxHeight - blockHeight) / 2;
    if (vAlign == AlignFar) top += boxHeight - blockHeight;
    for (size_t i = 0; i < lines.size(); ++i) {
        const float advance = face->Advance(StripLineEnd(lines[i]), em);
        float x = float(layout.left());
        if (hAlign == AlignCenter) x += (boxWidth - advance) / 2;
        if (hAlign == AlignFar) x += boxWidth - advance;
        face->LayOut(lines[i], em, QPointF(x, top + float(i) * lineSpacing + ascent), ink.glyphs);
    }
    // The ink is the union of the glyphs' own bounds: no outline is built to measure.
    double left = 0, right = 0, upper = 0, lower = 0;
    bool any = false;
    for (const DisplayGlyph& g : ink.glyphs) {
        const QRectF r = face->GlyphBounds(g.glyph, em).translated(g.origin);
        if (r.isNull()) continue;  // a blank glyph (a space)
        left = any ? std::min(left, r.left()) : r.left();
        right = any ? std::max(right, r.right()) : r.right();
        upper = any ? std::min(upper, r.top()) : r.top();
        lower = any ? std::max(lower, r.bottom()) : r.bottom();
        any = true;
    }
    if (any) ink.bounds = QRectF(QPointF(left, upper), QPointF(right, lower));
    return ink;
}

// The ink's glyph outlines at their places (empty glyphs left out).
std::vector<QPainterPath> GlyphOutlines(const DisplayInk& ink, QPointF offset = {}) {
    std::vector<QPainterPath> outlines;
    outlines.reserve(ink.glyphs.size());
    for (const DisplayGlyph& g : ink.glyphs) {
        QPainterPath glyph = ink.face->GlyphPath(g.glyph, ink.em, g.origin + offset);
        if (!glyph.isEmpty()) outlines.push_back(std::move(glyph));
    }
    return outlines;
}

// The scale at which the painter's device draws, as the raster engine reckons it for strokes.
float DeviceScale(const QPainter& p) {
    const QTransform t = p.deviceTransform();
    if (t.type() <= QTransform::TxTranslate) return 1;
    if (t.type() == QTransform::TxScale)
        return float(std::max(std::abs(t.m11()), std::abs(t.m22())));
    return float(std::sqrt(
        std::max(t.m11() * t.m11() + t.m21() * t.m21(), t.m12() * t.m12() + t.m22() * t.m22())));
}

// The ink's glyphs with their strokes by a round-join pen of width, at their places. Where a
// stroke overlaps its own glyph it is hidden by the outline and face drawn over it, so the glyph
// with its stroke draws as the stroke alone would.
std::vector<QPainterPath> GlyphStrokes(const QPainter& p, const DisplayInk& ink, float width) {
    const float scale = DeviceScale(p);
    std::vector<QPainterPath> strokes;
    strokes.reserve(ink.glyphs.size());
    for (const DisplayGlyph& g : ink.glyphs) {
        const QPainterPath stroke = ink.face->GlyphWithStroke(g.glyph, ink.em, width, scale);
        if (!stroke.isEmpty()) strokes.push_back(stroke.translated(g.origin));
    }
    return strokes;
}

// Fills each piece on its own: for opaque brushes, where overlaps cannot show.
void FillEach(QPainter& p, const std::vector<QPainterPath>& pieces, const QBrush& brush) {
    for (const QPainterPath& piece : pieces) p.fillPath(piece, brush);
}

// Draws opaque pieces into a layer over a device area, so that where they overlap they cover
// rather than darken, fills the layer with the brush where they cover it (the brush mapped as
// the painter maps it) and draws the layer once. pieces gets the layer's painter and the
// mapping from the painter's units to the layer's pixels.
void DrawThroughLayer(QPainter& p, const QRect& area,
                      const std::function<void(QPainter&, const QTransform&)>& pieces,
                      const QBrush& brush) {
    if (area.isEmpty()) return;
    const QTransform toLayer =
        p.deviceTransform() * QTransform::fromTranslate(-area.left(), -area.top());
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, p.testRenderHint(QPainter::Antialiasing));
        pieces(lp, toLayer);
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.setTransform(toLayer);
        lp.fillRect(toLayer.inverted().mapRect(QRectF(layer.rect())), brush);
    }
    StateGuard guard(p);
    p.resetTransform();
    p.drawImage(area.topLeft(), layer);
}

// The union of the pieces in a translucent solid colour: each piece filled opaque through a
// layer. Many small fills and one blit cost far less than the raster engine's fill of one path
// holding every piece.
void FillUnionThroughLayer(QPainter& p, const std::vector<QPainterPath>& pieces, Argb color) {
    if (pieces.empty()) return;
    QRectF all;
    for (const QPainterPath& piece : pieces) all = all.united(piece.boundingRect());
    const QRect area = p.deviceTransform().mapRect(all).toAlignedRect().adjusted(-1, -1, 1, 1);
    DrawThroughLayer(
        p, area,
        [&](QPainter& lp, const QTransform& toLayer) {
            lp.setTransform(toLayer);
            const QBrush opaque(Qt::black);
            for (const QPainterPath& piece : pieces) lp.fillPath(piece, opaque);
            lp.resetTransform();
        },
        QBrush(ToQColor(color)));
}

// A glyph placed on the device: the whole device pixel of its origin and the fraction past it.
struct PlacedGlyph {
    quint32 glyph;
    QPoint whole;
    QPointF fraction;
};

// The ink's glyphs (blank ones left out) moved by offset and placed on the painter's device, or
// nothing on a painter that rotates or mirrors.
std::optional<std::vector<PlacedGlyph>> PlaceOnDevice(const QPainter& p, const DisplayInk& ink,
                                                      QPointF offset = {}) {
    const QTransform d = p.deviceTransform();
    if (!MovesByWholePixels(d)) return std::nullopt;
    std::vector<PlacedGlyph> placed;
    placed.reserve(ink.glyphs.size());
    for (const DisplayGlyph& g : ink.glyphs) {
        if (ink.face->GlyphBounds(g.glyph, ink.em).isNull()) continue;
        const DevicePixelPlace at = PlaceOnDevicePixel(d, g.origin + offset);
        placed.push_back({g.glyph, at.whole, at.fraction});
    }
    return placed;
}

// The masks of the ink's glyphs (each grown by strokeWidth, or alone for 0) in color, with the
// device rectangle they cover together.
struct PlacedMasks {
    std::vector<std::pair<QPoint, std::shared_ptr<const GlyphMask>>> masks;  // device top-left
    QRect area;
};

PlacedMasks MasksOf(const DisplayInk& ink, const std::vector<PlacedGlyph>& placed,
                    float strokeWidth, float sx, float sy, Argb color) {
    PlacedMasks out;
    out.masks.reserve(placed.size());
    for (const PlacedGlyph& g : placed) {
        auto mask = ink.face->GlyphMaskAt(g.glyph, ink.em, strokeWidth, sx, sy, g.fraction, color);
        const QPoint at = g.whole + mask->offset;
        out.area = out.area.united(QRect(at, mask->image.size()));
        out.masks.emplace_back(at, std::move(mask));
    }
    return out;
}

// Draws masks in their own colours, each over what is there.
void DrawMasks(QPainter& p, const PlacedMasks& pieces) {
    StateGuard guard(p);
    p.resetTransform();
    for (const auto& [at, mask] : pieces.masks) p.drawImage(at, mask->image);
}

// The masks, which must be opaque black, drawn through a layer filled with the brush.
void DrawMasksThroughLayer(QPainter& p, const PlacedMasks& pieces, const QBrush& brush) {
    DrawThroughLayer(
        p, pieces.area,
        [&](QPainter& lp, const QTransform&) {
            for (const auto& [at, mask] : pieces.masks)
                lp.drawImage(at - pieces.area.topLeft(), mask->image);
        },
        brush);
}

// The halo, outline and face of DrawOutlinedInk from the glyphs' kept masks; false (nothing
// drawn) on a painter that rotates or mirrors, where the glyphs are filled as paths instead.
// Each glyph is placed on the device as the path fill would place it, so what is drawn is the
// path fills' picture: the halo's union filled through a layer, the outline in its colour, and
// the face's gradient over the union of the faces.
bool DrawOutlinedInkFromMasks(QPainter& p, const DisplayInk& ink, Argb halo, Argb outline,
                              const QBrush& face) {
    const std::optional<std::vector<PlacedGlyph>> onDevice = PlaceOnDevice(p, ink);
    if (!onDevice) return false;
    const std::vector<PlacedGlyph>& placed = *onDevice;
    const QTransform d = p.deviceTransform();
    const float sx = float(d.m11()), sy = float(d.m22());
    DrawMasksThroughLayer(p, MasksOf(ink, placed, 0.42f * ink.em, sx, sy, 0xFF000000),
                          QBrush(ToQColor(halo)));
    DrawMasks(p, MasksOf(ink, placed, std::max(0.17f * ink.em, 2.5f), sx, sy, outline));
    DrawMasksThroughLayer(p, MasksOf(ink, placed, 0, sx, sy, 0xFF000000), face);
    return true;
}

// The halo, the outline and the face of the gold and headline styles.
void DrawOutlinedInk(QPainter& p, const DisplayInk& ink, Argb halo, Argb outline,
                     const QBrush& face) {
    if (DrawOutlinedInkFromMasks(p, ink, halo, outline, face)) return;
    StateGuard guard(p);
    FillUnionThroughLayer(p, GlyphStrokes(p, ink, 0.42f * ink.em), halo);
    FillEach(p, GlyphStrokes(p, ink, std::max(0.17f * ink.em, 2.5f)), QBrush(ToQColor(outline)));
    FillEach(p, GlyphOutlines(ink), face);
}

QBrush FaceGradient(const QRectF& bounds, const std::vector<ColorStop>& stops) {
    const QRectF g(bounds.x(), bounds.y() - 1, bounds.width() + 1, bounds.height() + 2);
    return LinearGradientBrush(g, GradientDirection::TopToBottom, stops);
}

void RecordDisplay(const QString& name, const QString& text, const QRectF& bounds, Argb color,
                   float em) {
    if (IsRecording()) {
        RecordPaint({PaintOp::DisplayText, name, text, bounds, color, em, QStringLiteral("Display"),
                     false, text});
    }
}

DisplayInk GoldInk(const QString& up, float emSize, float x, float y, float layoutWidth,
                   int alignment) {
    const QRectF layout =
        layoutWidth > 0 ? QRectF(x, y, layoutWidth, 2 * emSize) : QRectF(x, y, 0, 0);
    return LayOutDisplayText(up, emSize, layout, alignment, AlignNear, false);
}

}  // namespace

QPainterPath DisplayTextPath(const QString& text, float em, const QRectF& layout, int hAlign,
                             int vAlign, bool wrap) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const DisplayInk ink = LayOutDisplayText(text, em, layout, hAlign, vAlign, wrap);
    for (const QPainterPath& glyph : GlyphOutlines(ink)) path.addPath(glyph);
    return path;
}

QRectF DrawStrokedDisplayText(QPainter& p, const QString& text, float em, const QRectF& layout,
                              int hAlign, int vAlign, bool wrap, Argb edge, float edgeWidth,
                              const QBrush& face) {
    const DisplayInk ink = LayOutDisplayText(text, em, layout, hAlign, vAlign, wrap);
    if (ink.glyphs.empty()) return ink.bounds;
    // Each glyph's edge is the glyph with its stroke: the face drawn over it hides the inner
    // half, so the result is the stroke's. The edge is opaque, so overlaps cannot show.
    if (const auto placed = PlaceOnDevice(p, ink)) {
        const QTransform d = p.deviceTransform();
        const float sx = float(d.m11()), sy = float(d.m22());
        DrawMasks(p, MasksOf(ink, *placed, edgeWidth, sx, sy, edge));
        DrawMasksThroughLayer(p, MasksOf(ink, *placed, 0, sx, sy, 0xFF000000), face);
        return ink.bounds;
    }
    StateGuard guard(p);
    FillEach(p, GlyphStrokes(p, ink, edgeWidth), QBrush(ToQColor(edge)));
    FillEach(p, GlyphOutlines(ink), face);
    return ink.bounds;
}

QRectF DrawDisplayText(QPainter& p, const QString& text, float emSize, float x, float y,
                       bool stamped, bool draw, float layoutWidth, int alignment) {
    const QString up = UpperCaseUnits(text);
    const DisplayInk ink = GoldInk(up, emSize, x, y, layoutWidth, alignment);
    const QRectF bounds = ink.bounds;
    if (draw && bounds.width() > 0) {
        if (stamped) {
            const float drop = std::max(0.035f * emSize, 1.0f);
            const auto dropped = PlaceOnDevice(p, ink, QPointF(0, drop));
            const auto placed = PlaceOnDevice(p, ink);
            if (dropped && placed) {
                const QTransform d = p.deviceTransform();
                const float sx = float(d.m11()), sy = float(d.m22());
                DrawMasksThroughLayer(p, MasksOf(ink, *dropped, 0, sx, sy, 0xFF000000),
                                      QBrush(ToQColor(0xBFFFFADE)));
                DrawMasks(p, MasksOf(ink, *placed, 0, sx, sy, Palette.Umber));
            } else {
                StateGuard guard(p);
                FillUnionThroughLayer(p, GlyphOutlines(ink, QPointF(0, drop)), 0xBFFFFADE);
                FillEach(p, GlyphOutlines(ink), QBrush(ToQColor(Palette.Umber)));
            }
        } else {
            DrawOutlinedInk(
                p, ink, 0x38FFD54A, Palette.Umber,
                FaceGradient(bounds, {{0, 0xFFFFFAD6}, {0.5f, 0xFFFFDC6E}, {1, 0xFFE8A024}}));
        }
        RecordDisplay(stamped ? QStringLiteral("Stamped") : QStringLiteral("Gold"), up, bounds,
                      stamped ? Palette.Umber : 0xFFFFDC6E, emSize);
    }
    return bounds;
}

float FitDisplayFontSize(QPainter&, const QString& text, float emSize, float maxWidth) {
    const QString up = UpperCaseUnits(text);
    while (emSize > 11 &&
           LayOutDisplayText(up, emSize, QRectF(), AlignNear, AlignNear, false).bounds.width() >
               maxWidth) {
        emSize -= 1;
    }
    return emSize;
}

float DrawHeadline(QPainter& p, const QString& text, float emSize, float x, float y, float width,
                   bool draw, float* outWidth) {
    const QString up = UpperCaseUnits(text);
    const DisplayInk ink =
        LayOutDisplayText(up, emSize, QRectF(x, y, width, 2000), AlignNear, AlignNear, true);
    const QRectF bounds = ink.bounds;
    if (outWidth) *outWidth = float(bounds.width());
    if (bounds.height() <= 0) return 0;
    if (draw) {
        DrawOutlinedInk(p, ink, 0x383DE9FF, Palette.Navy,
                        FaceGradient(bounds, {{0, 0xFFFFFFFF}, {1, 0xFF98E2FF}}));
        RecordDisplay(QStringLiteral("Headline"), up, bounds, 0xFFFFFFFF, emSize);
    }
    return float(bounds.bottom()) - y + 0.18f * emSize;
}

QRectF PlaceDisplayText(QPainter& p, const QString& text, float emSize, float x, float y,
                        bool gold) {
    const QRectF m = DrawDisplayText(p, text, emSize, 0, 0, false, false, 0, AlignNear);
    if (gold)
        return DrawDisplayText(p, text, emSize, x, y - float(m.y()), false, true, 0, AlignNear);
    DrawHeadline(p, text, emSize, x, y - float(m.y()), 2000, true);
    return QRectF(m.x() + x, y, m.width(), m.height());
}

}  // namespace lodestar
