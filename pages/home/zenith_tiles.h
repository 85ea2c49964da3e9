// The Zenith page's tall section panels (perks, shop) drawn from cached horizontal tiles, so a
// paint renders only the part of a panel that is on screen.
//
// Index:
//   kSectionTileHeight     the tallest tile (page units)
//   TileMeets              whether an element's rectangle reaches into a tile
//   DrawSectionTiles       the cached tiles of a panel that meet the visible band
//   SectionTileRenders     those tiles as pictures, for drawing them with others
#pragma once

#include <QRectF>
#include <functional>
#include <string>
#include <vector>

#include "window/toolkit/render_cache.h"

class QPainter;

namespace lodestar {

// Whole units, so that tiles meet on whole device pixels at every integer scale.
constexpr float kSectionTileHeight = 256;

// The element's rectangle, grown by spread for its glow or outline, overlaps the tile.
bool TileMeets(const QRectF& tile, const QRectF& element, float spread);

// The panel with margin room for its glow, cut at the panel's top and bottom, at the page rows of
// cuts (ascending; best in the gaps between the panel's rows, so that no row is split) and
// wherever a piece would be taller than kSectionTileHeight. While the panel meets
// VisiblePageBand, each tile meeting it is drawn from the render cache (key, the content key, the
// panel's size and the tile's place); on a miss painter draws the panel in page coordinates and
// receives the tile's page rectangle, so that it may leave out what does not meet it.
void DrawSectionTiles(QPainter& g, const std::string& key, const QRectF& panel, float margin,
                      const std::vector<float>& cuts,
                      const std::function<void(QPainter& c, const QRectF& tile)>& painter);
// Those tiles as pictures for DrawCachedRenders, in order (painter is kept by each).
std::vector<CachedRender> SectionTileRenders(
    const QPainter& g, const std::string& key, const QRectF& panel, float margin,
    const std::vector<float>& cuts,
    const std::function<void(QPainter& c, const QRectF& tile)>& painter);

}  // namespace lodestar
