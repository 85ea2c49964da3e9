#include "pages/data/data_drawing.h"

#include <QPainterPath>
#include <cmath>
#include <map>
#include <tuple>

#include "window/content/content.h"
#include "window/content/format.h"
#include "window/hit_layers.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/text.h"

namespace lodestar {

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

std::uint64_t ContentGeneration() {
    static ContentPtr seen;
    static std::uint64_t generation = 0;
    CurrentContent();
    if (PinnedContent() != seen) {
        seen = PinnedContent();
        ++generation;
    }
    return generation;
}

namespace {

struct HeadlineMeasure {
    QRectF bounds;
    float advance = 0;
};

// Measures once per text, size and width (layout only; nothing is drawn).
const HeadlineMeasure& MeasureHeadline(QPainter& g, const QString& text, float emSize,
                                       float width) {
    static std::map<std::tuple<QString, float, float>, HeadlineMeasure> memo;
    const auto key = std::make_tuple(text, emSize, width);
    auto it = memo.find(key);
    if (it == memo.end()) {
        if (memo.size() > 256) memo.clear();
        HeadlineMeasure m;
        m.advance = DrawHeadline(g, text, emSize, 0, 0, width, false, nullptr);
        m.bounds = DisplayTextPath(UpperCaseUnits(text), emSize, QRectF(0, 0, width, 2000),
                                   AlignNear, AlignNear, true)
                       .boundingRect();
        it = memo.emplace(key, m).first;
    }
    return it->second;
}

}  // namespace

float DrawCachedHeadline(QPainter& g, const QString& text, float emSize, float x, float y,
                         float width, float* outWidth) {
    const HeadlineMeasure& m = MeasureHeadline(g, text, emSize, width);
    if (outWidth) *outWidth = float(m.bounds.width());
    if (m.bounds.height() <= 0) return 0;
    // Room for the halo pen (0.42 em wide) around the ink.
    const float margin = 0.21f * emSize + 2;
    const QRectF ink = m.bounds.translated(x, y);
    const QRectF rect = ink.adjusted(-margin, -margin, margin, margin);
    const std::string key = "data-headline|" + text.toStdString() + "|" + std::to_string(emSize) +
                            "|" + std::to_string(width) + "|" + std::to_string(x - std::floor(x)) +
                            "|" + std::to_string(y - std::floor(y));
    bool drawn = false;
    DrawCachedRender(g, key, rect, [&](QPainter& p, const QRectF&) {
        p.translate(-rect.x(), -rect.y());
        DrawHeadline(p, text, emSize, x, y, width, true);
        drawn = true;
    });
    if (!drawn && IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::DisplayText;
        r.name = QStringLiteral("Headline");
        r.text = UpperCaseUnits(text);
        r.rect = ink;
        r.color = 0xFFFFFFFF;
        r.size = emSize;
        RecordPaint(std::move(r));
    }
    return m.advance;
}

void DrawCachedBlock(QPainter& g, const std::string& key, const QRectF& logicalRect,
                     const std::function<void(QPainter&)>& draw) {
    // A recorded paint draws directly, so that tests see every text and shape it makes.
    if (IsRecording()) {
        draw(g);
        return;
    }
    // The regions a block registered, replayed on a hit. Emptying the map starts a new epoch,
    // which is part of the render key, so a stored picture never lacks its regions.
    struct Stored {
        std::vector<std::pair<Layer, HitRegion>> regions;
    };
    static std::map<std::string, Stored> stored;
    static std::uint64_t epoch = 0;
    if (stored.size() > 96) {
        stored.clear();
        ++epoch;
    }
    const std::string full = key + "|e" + std::to_string(epoch);
    // Edges on whole device pixels: blocks that meet (tiles of one panel) neither overlap nor
    // leave a gap between their pictures at any scale.
    const QTransform& t = g.worldTransform();
    auto snap = [](qreal v, qreal m, qreal d) { return (std::round(v * m + d) - d) / m; };
    const QRectF rect(QPointF(snap(logicalRect.left(), t.m11(), t.dx()),
                              snap(logicalRect.top(), t.m22(), t.dy())),
                      QPointF(snap(logicalRect.right(), t.m11(), t.dx()),
                              snap(logicalRect.bottom(), t.m22(), t.dy())));
    constexpr Layer kLayers[] = {Layer::Modal, Layer::Dropdown, Layer::TopBar, Layer::Page};
    bool drawn = false;
    DrawCachedRender(g, full, rect, [&](QPainter& p, const QRectF&) {
        std::size_t before[4];
        for (int l = 0; l < 4; ++l) before[l] = HitLayerOf(kLayers[l]).size();
        p.translate(-rect.x(), -rect.y());
        draw(p);
        Stored& s = stored[full];
        s.regions.clear();
        for (int l = 0; l < 4; ++l) {
            const HitLayer& layer = HitLayerOf(kLayers[l]);
            for (std::size_t i = before[l]; i < layer.size(); ++i)
                s.regions.emplace_back(kLayers[l], layer[i]);
        }
        drawn = true;
    });
    if (drawn) return;
    const auto it = stored.find(full);
    if (it == stored.end()) return;
    for (const auto& [layer, region] : it->second.regions) {
        AddLayerRegion(layer, region.rect, region.onClick, region.clickable);
    }
}

void DrawTiledPagePanel(QPainter& g, const QRectF& panel, float top, float bottom) {
    if (IsRecording()) {  // blocks draw directly while recording: one panel, not one per tile
        DrawPagePanel(g, panel, 14, true);
        return;
    }
    constexpr float kTile = 256;
    constexpr float kGlow = 12;  // the panel's glow reaches this far outside it
    const float first = float(panel.top()) - kGlow;
    const float last = float(panel.bottom()) + kGlow;
    const std::string key = "panel|" + std::to_string(panel.x()) + "|" + std::to_string(panel.y()) +
                            "|" + std::to_string(panel.width()) + "|" +
                            std::to_string(panel.height()) + "|";
    for (int k = std::max(0, int(std::floor((top - first) / kTile)));; ++k) {
        const float y0 = first + kTile * float(k);
        if (y0 >= std::min(bottom, last)) break;
        const QRectF tile(panel.x() - kGlow, y0, panel.width() + 2 * kGlow,
                          std::min(kTile, last - y0));
        DrawCachedBlock(g, key + std::to_string(k), tile,
                        [&](QPainter& p) { DrawPagePanel(p, panel, 14, true); });
    }
}

}  // namespace lodestar
