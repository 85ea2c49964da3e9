#include "pages/data/data_drawing.h"

#include <QPainterPath>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/worker_jobs.h"
#include "window/hit_layers.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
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
    if (const HeadlineMeasure* found = FindKept(memo, &memo, key)) return *found;
    if (!CurrentSideJob() && memo.size() > 256) memo.clear();
    HeadlineMeasure m;
    m.advance = DrawHeadline(g, text, emSize, 0, 0, width, false, nullptr);
    m.bounds = DisplayTextPath(UpperCaseUnits(text), emSize, QRectF(0, 0, width, 2000), AlignNear,
                               AlignNear, true)
                   .boundingRect();
    return KeptForWriting(memo, &memo).emplace(key, m).first->second;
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
    if (!Shows(g, rect)) return m.advance;
    const std::string key = "data-headline|" + text.toStdString() + "|" + std::to_string(emSize) +
                            "|" + std::to_string(width) + "|" + std::to_string(x - std::floor(x)) +
                            "|" + std::to_string(y - std::floor(y));
    std::atomic<bool> drawn{false};  // a large picture is painted in bands on several threads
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

namespace {

// The part of a block being rendered on this thread, if any (Shows tests against it).
const QRectF*& ActivePart() {
    thread_local const QRectF* part = nullptr;
    return part;
}

std::vector<QRectF>& Cover() {
    static std::vector<QRectF> cover;
    return cover;
}

// rect less each hidden rectangle in turn: bands above and below it, then strips beside it.
std::vector<QRectF> Subtract(std::vector<QRectF> parts, const QRectF& hidden) {
    std::vector<QRectF> out;
    for (const QRectF& r : parts) {
        const QRectF cut = r.intersected(hidden);
        if (cut.isEmpty()) {
            out.push_back(r);
            continue;
        }
        auto keep = [&](const QRectF& piece) {
            if (piece.width() > 0 && piece.height() > 0) out.push_back(piece);
        };
        keep(QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), cut.top())));
        keep(QRectF(QPointF(r.left(), cut.bottom()), QPointF(r.right(), r.bottom())));
        keep(QRectF(QPointF(r.left(), cut.top()), QPointF(cut.left(), cut.bottom())));
        keep(QRectF(QPointF(cut.right(), cut.top()), QPointF(r.right(), cut.bottom())));
    }
    return out;
}

// A block's regions are replayed once per paint, whichever of its parts were rendered.
struct StoredRegions {
    std::vector<std::pair<Layer, HitRegion>> regions;
};
constexpr Layer kLayers[] = {Layer::Modal, Layer::Dropdown, Layer::TopBar, Layer::Page};
constexpr float kTallBlock = 512;
constexpr float kBlockTile = 256;

}  // namespace

PageCoverScope::PageCoverScope(std::vector<QRectF> hidden) { Cover() = std::move(hidden); }

PageCoverScope::~PageCoverScope() { Cover().clear(); }

std::vector<QRectF> UncoveredParts(const QRectF& rect) {
    std::vector<QRectF> parts{rect};
    for (const QRectF& hidden : Cover()) parts = Subtract(std::move(parts), hidden);
    return parts;
}

PartRender::PartRender(QPainter& p, const QTransform& t, const QRectF& whole, const QRectF& part)
    : part_(part), previous_(ActivePart()) {
    // The render cache's own mapping of whole (DeviceSizeOf, then the scale to it) and the
    // device pixel each picture is drawn at (DrawImagePixelAligned).
    const qreal sx = whole.width() > 0
                         ? qreal(std::max(std::lround(whole.width() * t.m11()), 1L)) / whole.width()
                         : 1.0;
    const qreal sy =
        whole.height() > 0
            ? qreal(std::max(std::lround(whole.height() * t.m22()), 1L)) / whole.height()
            : 1.0;
    const qreal kx =
        qreal(std::lround(t.m11() * part.x() + t.dx()) - std::lround(t.m11() * whole.x() + t.dx()));
    const qreal ky =
        qreal(std::lround(t.m22() * part.y() + t.dy()) - std::lround(t.m22() * whole.y() + t.dy()));
    p.setWorldTransform(QTransform(sx, 0, 0, sy, -sx * whole.x() - kx, -sy * whole.y() - ky));
    ActivePart() = &part_;
}

PartRender::~PartRender() { ActivePart() = previous_; }

QRectF SnapToDevicePixels(const QPainter& g, const QRectF& r) {
    return SnapToDevicePixels(g.worldTransform(), r);
}

QRectF SnapToDevicePixels(const QTransform& t, const QRectF& r) {
    auto snap = [](qreal v, qreal m, qreal d) { return (std::round(v * m + d) - d) / m; };
    return QRectF(QPointF(snap(r.left(), t.m11(), t.dx()), snap(r.top(), t.m22(), t.dy())),
                  QPointF(snap(r.right(), t.m11(), t.dx()), snap(r.bottom(), t.m22(), t.dy())));
}

bool Shows(const QPainter& g, const QRectF& rect) {
    if (IsRecording()) return true;
    if (ActivePart()) return ActivePart()->intersects(rect);
    return !g.hasClipping() || g.clipBoundingRect().intersects(rect);
}

float DrawChipShown(QPainter& g, float x, float y, const QString& label, bool selected,
                    Argb color) {
    const float w = ChipWidth(label);
    // Room for the glow of a selected chip.
    if (!Shows(g, QRectF(x - 10, y - 10, w + 20, 45))) return w;
    return DrawChip(g, x, y, label, selected, color, false);
}

float DrawWrappedTextShown(QPainter& g, const QString& text, const QFont& font, float x, float y,
                           float width, Argb color, int maxLines) {
    // DrawWrappedText draws at most maxLines lines, in a box 2 units taller than its height.
    const float most = maxLines != 0 ? float(maxLines) * FontLineHeight(font) + 3 : 1e6f;
    if (Shows(g, QRectF(x, y, width, most))) {
        return DrawWrappedText(g, text, font, x, y, width, color, maxLines);
    }
    // Its height, the same way: the wrapped lines, at most maxLines of them plus 1.
    const float h = MeasureTextHeight(text, font, width);
    return maxLines != 0 ? std::min(float(maxLines) * FontLineHeight(font) + 1.0f, h) : h;
}

void DrawCachedBlock(QPainter& g, const std::string& key, const QRectF& logicalRect,
                     const std::function<void(QPainter&)>& draw) {
    DrawCachedBlocks(g, {{key, logicalRect, draw}});
}

void DrawCachedBlocks(QPainter& g, const std::vector<CachedBlock>& blocks) {
    // A recorded paint draws directly, so that tests see every text and shape it makes. Inside
    // a picture rendered beside others the blocks are part of that picture, its regions theirs.
    if (IsRecording() || CurrentSideJob()) {
        for (const CachedBlock& b : blocks) b.draw(g);
        return;
    }
    // The regions a block registered, replayed on every paint. Emptying the map starts a new
    // epoch, which is part of the render keys, so a stored picture never lacks its regions.
    static std::map<std::string, StoredRegions> stored;
    static std::uint64_t epoch = 0;
    if (stored.size() > 96) {
        stored.clear();
        ++epoch;
    }
    // Tiles render side by side where threads can: then a tall block is tiled even where most
    // of it shows.
    const bool sideBySide = SideBySideThreads() > 1;
    struct Part {
        std::size_t block;
        QTransform t;  // the painter's, or the later paint's of a block rendered ahead
        QRectF rect;   // on whole device pixels
        std::string key;
        bool whole;
        std::unique_ptr<QImage> image;  // rendered by this paint
        LayerRegions regions;           // what its render registered
    };
    std::vector<Part> parts;
    std::vector<std::string> fullKeys;
    std::vector<QRectF> wholeRects;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const CachedBlock& block = blocks[b];
        const QRectF& logicalRect = block.rect;
        const QTransform t = block.ahead ? *block.ahead : g.worldTransform();
        fullKeys.push_back(block.key + "|e" + std::to_string(epoch));
        wholeRects.push_back(SnapToDevicePixels(t, logicalRect));
        // The parts to render: tiles of a tall block that meet the clip, less the page cover.
        // Each part is keyed by its place in the block, so the tiles of the full block serve
        // again.
        std::vector<QRectF> shown;
        const QRectF view = g.hasClipping() && !block.ahead ? g.clipBoundingRect() : logicalRect;
        const qreal seen =
            std::min(view.bottom(), logicalRect.bottom()) - std::max(view.top(), logicalRect.top());
        // Drawn alone, a block that mostly shows is rendered whole: every tile would run its
        // whole draw.
        // Side by side, tiles of half the height share the work among more threads.
        if (!block.whole && logicalRect.height() > kTallBlock &&
            (sideBySide || seen < 0.6 * logicalRect.height())) {
            const float step = sideBySide ? kBlockTile / 2 : kBlockTile;
            for (float y = float(logicalRect.top()); y < logicalRect.bottom(); y += step) {
                const QRectF tile(logicalRect.left(), y, logicalRect.width(),
                                  std::min<qreal>(step, logicalRect.bottom() - y));
                if (tile.intersects(view)) shown.push_back(tile);
            }
        } else if (logicalRect.intersects(view)) {  // a block out of view is not rendered at all
            shown.push_back(logicalRect);
        }
        if (!Cover().empty() && !block.ahead) {
            std::vector<QRectF> uncovered;
            for (const QRectF& part : shown) {
                for (const QRectF& piece : UncoveredParts(part)) uncovered.push_back(piece);
            }
            shown = std::move(uncovered);
        }
        const bool whole = shown.size() == 1 && shown.front() == logicalRect;
        for (const QRectF& part : shown) {
            // Edges on whole device pixels: parts that meet (tiles of one panel) neither
            // overlap nor leave a gap between their pictures at any scale.
            const QRectF rect = SnapToDevicePixels(t, part);
            if (rect.width() <= 0 || rect.height() <= 0) continue;
            std::string partKey = fullKeys[b];
            if (!whole) {
                partKey += "|p" + std::to_string(part.x() - logicalRect.x()) + "," +
                           std::to_string(part.y() - logicalRect.y()) + "," +
                           std::to_string(part.width()) + "x" + std::to_string(part.height());
            }
            parts.push_back({b, t, rect, std::move(partKey), whole, nullptr, {}});
        }
    }

    // The parts the cache lacks, rendered side by side.
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (HasCachedRender(parts[i].t, parts[i].key, parts[i].rect)) continue;
        const CachedBlock& block = blocks[parts[i].block];
        const bool first = missing.empty() || parts[missing.back()].block != parts[i].block;
        if (first && block.prepare) block.prepare(g);
        missing.push_back(i);
    }
    RunDrawJobsSideBySide(missing.size(), [&](std::size_t k) {
        Part& part = parts[missing[k]];
        part.image = RenderForCache(part.t, part.rect, [&](QPainter& p, const QRectF&) {
            std::optional<PartRender> inPart;
            if (part.whole) {
                p.translate(-part.rect.x(), -part.rect.y());
            } else {
                inPart.emplace(p, part.t, wholeRects[part.block], part.rect);
            }
            blocks[part.block].draw(p);
        });
        // Registered by the block below, on every paint.
        part.regions = TakeDrawJobRegions();
    });

    // Drawn in order; each block's regions after its parts. A block rendered ahead is only kept.
    std::size_t next = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        bool rendered = false;
        LayerRegions regions;
        const bool ahead = blocks[b].ahead.has_value();
        for (; next < parts.size() && parts[next].block == b; ++next) {
            Part& part = parts[next];
            if (part.image) {
                if (!ahead) DrawImagePixelAligned(g, part.image.get(), part.rect.topLeft());
                StoreCachedRender(part.t, part.key, part.rect, std::move(part.image));
                regions = std::move(part.regions);
                rendered = true;
            } else if (!ahead) {
                DrawCachedRender(g, part.key, part.rect, nullptr);
            }
        }
        if (rendered) stored[fullKeys[b]].regions = std::move(regions);
        if (ahead) continue;
        const auto it = stored.find(fullKeys[b]);
        if (it == stored.end()) continue;
        for (const auto& [layer, region] : it->second.regions) {
            AddLayerRegion(layer, region.rect, region.onClick, region.clickable);
        }
    }
}

std::vector<CachedBlock> TiledPagePanelBlocks(const QRectF& panel, float top, float bottom) {
    constexpr float kTile = 256;
    constexpr float kGlow = 12;  // the panel's glow reaches this far outside it
    const float first = float(panel.top()) - kGlow;
    const float last = float(panel.bottom()) + kGlow;
    const std::string key = "panel|" + std::to_string(panel.x()) + "|" + std::to_string(panel.y()) +
                            "|" + std::to_string(panel.width()) + "|" +
                            std::to_string(panel.height()) + "|";
    std::vector<CachedBlock> tiles;
    for (int k = std::max(0, int(std::floor((top - first) / kTile)));; ++k) {
        const float y0 = first + kTile * float(k);
        if (y0 >= std::min(bottom, last)) break;
        const QRectF tile(panel.x() - kGlow, y0, panel.width() + 2 * kGlow,
                          std::min(kTile, last - y0));
        tiles.push_back({key + std::to_string(k), tile,
                         [panel](QPainter& p) { DrawPagePanel(p, panel, 14, true); }});
    }
    return tiles;
}

void DrawTiledPagePanel(QPainter& g, const QRectF& panel, float top, float bottom) {
    if (IsRecording()) {  // blocks draw directly while recording: one panel, not one per tile
        DrawPagePanel(g, panel, 14, true);
        return;
    }
    DrawCachedBlocks(g, TiledPagePanelBlocks(panel, top, bottom));
}

}  // namespace lodestar
