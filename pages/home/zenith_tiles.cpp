#include "pages/home/zenith_tiles.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "window/content/content.h"
#include "window/page_frame.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"

namespace lodestar {

bool TileMeets(const QRectF& tile, const QRectF& element, float spread) {
    return GrowRect(element, spread).intersects(tile);
}

void DrawSectionTiles(QPainter& g, const std::string& key, const QRectF& panel, float margin,
                      const std::vector<float>& cuts,
                      const std::function<void(QPainter& c, const QRectF& tile)>& painter) {
    // The tiles the cache lacks are rendered side by side.
    DrawCachedRenders(g, SectionTileRenders(g, key, panel, margin, cuts, painter));
}

std::vector<CachedRender> SectionTileRenders(
    const QPainter& g, const std::string& key, const QRectF& panel, float margin,
    const std::vector<float>& cuts,
    const std::function<void(QPainter& c, const QRectF& tile)>& painter) {
    // A panel off screen is left out whole, its glow too.
    const PageBand band = VisiblePageBand;
    if (!(panel.bottom() > band.top && panel.top() < band.bottom)) return {};
    const QRectF grown = GrowRect(panel, margin);
    const double height = grown.height();
    // Tile edges in whole units below the grown top.
    // The glow rooms above and below the panel are tiles of their own: a panel just off screen
    // whose glow shows renders only that.
    std::vector<float> all{float(panel.top())};
    all.insert(all.end(), cuts.begin(), cuts.end());
    all.push_back(float(panel.bottom()));
    std::vector<double> edges{0};
    for (float cut : all) {
        const double at = std::round(cut - grown.y());
        if (at > edges.back() && at < height) edges.push_back(at);
    }
    edges.push_back(height);
    std::vector<double> tiles{0};
    for (std::size_t i = 1; i < edges.size(); ++i) {
        while (edges[i] - tiles.back() > kSectionTileHeight)
            tiles.push_back(tiles.back() + kSectionTileHeight);
        tiles.push_back(edges[i]);
    }

    const std::string prefix = key + "|" + ContentCacheKey() + "|" +
                               std::to_string(long(std::trunc(panel.width()))) + "x" +
                               std::to_string(long(std::trunc(panel.height()))) + "|";
    // Tiles end on whole device rows counted from the panel's first one, and each is drawn at
    // the painter's own scale, so at any scale they meet without a seam and show the panel as
    // one render would.
    const QTransform t = g.worldTransform();
    const double sy = t.m22() != 0 ? t.m22() : 1;
    const double firstRow = std::round(sy * grown.y() + t.dy());
    std::vector<CachedRender> shown;
    for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
        const double row = std::round(tiles[i] * sy);
        const double rows = std::round(tiles[i + 1] * sy) - row;
        if (rows < 1) continue;
        const QRectF tile(grown.x(), grown.y() + row / sy, grown.width(), rows / sy);
        if (!(tile.bottom() > band.top && tile.top() < band.bottom)) continue;
        shown.push_back({prefix + std::to_string(long(tiles[i])), tile,
                         [painter, tile](QPainter& c, const QRectF&) {
                             c.translate(-tile.x(), -tile.y());
                             painter(c, tile);
                         },
                         -1, QPointF(tile.x(), (firstRow + row - t.dy()) / sy)});
    }
    return shown;
}

}  // namespace lodestar
