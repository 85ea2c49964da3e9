// Small drawing pieces the data pages share: filled circles, the red close button and gold
// display figures.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/toolkit/fill_ellipse.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// The round red close button (30 x 30 at x, y) with its white cross.
void DrawCloseButton(QPainter& p, float x, float y);
// Display-font text from the layout origin (x, y), outlined in Umber 3.5 wide and filled with the
// cream-to-gold gradient over gradientRect (not upper-cased here).
void DrawGoldFigure(QPainter& p, const QString& text, float emSize, float x, float y,
                    const QRectF& gradientRect);

// A number that changes whenever the pinned content snapshot changes (for render cache keys).
std::uint64_t ContentGeneration();
// DrawHeadline through the render cache: the outlined lettering is stroked once per text, size,
// width and device size, then blitted; returns what DrawHeadline returns.
float DrawCachedHeadline(QPainter& g, const QString& text, float emSize, float x, float y,
                         float width, float* outWidth = nullptr);
// Draws a block at its own coordinates through the render cache under key, which must name
// everything the block shows; the click regions it registered when drawn are registered again
// on every hit. The block must have no other effect than drawing and regions. A recorded paint
// draws it directly.
// Only what shows is rendered: nothing of a block outside the painter's clip, a block taller
// than 512 units of which less than 60 % meets the clip in tiles of 256 units, of which those
// meeting the clip; nothing under the page cover. draw is called once per part rendered and may
// skip what lies outside it (Shows).
void DrawCachedBlock(QPainter& g, const std::string& key, const QRectF& rect,
                     const std::function<void(QPainter&)>& draw);
// One block for DrawCachedBlocks: what DrawCachedBlock takes.
struct CachedBlock {
    std::string key;
    QRectF rect;
    std::function<void(QPainter&)> draw;
    // Run on the calling thread with its painter before any part of the block renders, when one
    // will (pictures its draw needs, decoded side by side); may be empty.
    std::function<void(const QPainter&)> prepare = nullptr;
    // Rendered as one picture, never in tiles.
    bool whole = false;
    // Rendered ahead for a later paint under this transform (without a clip or cover), and
    // not drawn now: the later DrawCachedBlock of the same block finds it kept.
    std::optional<QTransform> ahead = std::nullopt;
};
// DrawCachedBlock for each block in turn, the parts missing from the cache rendered side by side
// first (so draw may run on another thread and then sees only the window's caches and its own
// captures; it must not write anything else). Where threads can render side by side, a tall
// block is tiled even where most of it shows.
void DrawCachedBlocks(QPainter& g, const std::vector<CachedBlock>& blocks);

// The rectangles of the page that an opaque card drawn over it hides, in page coordinates,
// for as long as the object lives (the economy page while an item window shows). Blocks and
// rows leave out what lies under it.
class PageCoverScope {
  public:
    explicit PageCoverScope(std::vector<QRectF> hidden);
    ~PageCoverScope();
    PageCoverScope(const PageCoverScope&) = delete;
    PageCoverScope& operator=(const PageCoverScope&) = delete;
};
// The parts of rect that show: rect less the page cover (rect alone without one); empty when
// everything is hidden.
std::vector<QRectF> UncoveredParts(const QRectF& rect);
// For its lifetime, the render of one part of a picture of whole (both drawn at their device
// positions under the page transform t): maps the way the picture of whole does, moved by whole
// device pixels, so that the part's pixels come out as they do in the whole picture, and makes
// Shows skip what lies outside the part. (No clip is set: a clip changes the edges of fills.)
class PartRender {
  public:
    PartRender(QPainter& p, const QTransform& t, const QRectF& whole, const QRectF& part);
    ~PartRender();
    PartRender(const PartRender&) = delete;
    PartRender& operator=(const PartRender&) = delete;

  private:
    QRectF part_;
    const QRectF* previous_;
};
// rect with its edges moved to the nearest whole device pixels under the painter.
QRectF SnapToDevicePixels(const QPainter& g, const QRectF& rect);
QRectF SnapToDevicePixels(const QTransform& t, const QRectF& rect);
// DrawChip where it shows (see Shows), its width either way.
float DrawChipShown(QPainter& g, float x, float y, const QString& label, bool selected, Argb color);
// DrawWrappedText where it shows (see Shows); the height it takes either way.
float DrawWrappedTextShown(QPainter& g, const QString& text, const QFont& font, float x, float y,
                           float width, Argb color, int maxLines);
// False when nothing of rect can show: outside the part being rendered (PartRender), else
// outside the painter's clip (the page's view). Always true while a paint is recorded, so
// records stay complete.
// Only drawing may be skipped on it, never a region or a measure that places something else.
bool Shows(const QPainter& g, const QRectF& rect);

// DrawPagePanel (radius 14, glow on) of a tall panel through the render cache, in tiles 256
// units high of which only those meeting the visible band [top, bottom) are drawn.
void DrawTiledPagePanel(QPainter& g, const QRectF& panel, float top, float bottom);
// Those tiles as blocks, for a page that draws them with its other blocks (not while recording:
// DrawTiledPagePanel then draws the panel whole).
std::vector<CachedBlock> TiledPagePanelBlocks(const QRectF& panel, float top, float bottom);

}  // namespace lodestar
