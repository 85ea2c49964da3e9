// Small drawing pieces the data pages share: filled circles, the red close button and gold
// display figures.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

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
void DrawCachedBlock(QPainter& g, const std::string& key, const QRectF& rect,
                     const std::function<void(QPainter&)>& draw);

// DrawPagePanel (radius 14, glow on) of a tall panel through the render cache, in tiles 256
// units high of which only those meeting the visible band [top, bottom) are drawn.
void DrawTiledPagePanel(QPainter& g, const QRectF& panel, float top, float bottom);

}  // namespace lodestar
