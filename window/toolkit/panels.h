// Panels, cards, banners and icons: the large surfaces of the pages.
//
// Index:
//   DrawPagePanel        blue page panel (pages pass radius 14, glow on)
//   DrawCardPanel        opaque dark card with a gold frame
//   DrawCardHeadline     a card's kicker title and right-aligned subline
//   DrawHeroBanner       hero banner with a picture on its right 58 %; returns the inner rect
//   DrawPortrait         banner face with a glowing icon, or the fallback text as its label
//   DrawIconCached       an icon of the icon pack through the render cache
//   DrawIconCachedPart   the same, rendering only the part of it that is seen
//   PrepareIconPart      that render made ahead, in bands side by side
//   DrawImageIntoRect    the cache painter that stretches a whole image over its rect
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>

#include "window/toolkit/palette.h"
#include "window/toolkit/render_cache.h"

namespace lodestar {

// The page panel: optional blue glow, translucent blue gradient, Accent outline.
void DrawPagePanel(QPainter& p, const QRectF& rect, float radius, bool glow);
// The card: warm gold glow, opaque blue gradient, gold ring.
void DrawCardPanel(QPainter& p, const QRectF& rect, float radius);
// Kicker title at (x + 18, y + 14) in Gold; the subline right-aligned ending 18 inside the edge.
void DrawCardHeadline(QPainter& p, const QRectF& rect, const QString& title, const QString& subline,
                      Argb sublineColor);
// The hero banner of height at rect's x, y and width; picture may be null; focusX 0..1 chooses
// the part of the picture shown. Returns the inner rect {x + 2, y + 2, width - 4, height - 2}.
QRectF DrawHeroBanner(QPainter& p, const QRectF& rect, float height, const QImage* picture,
                      float focusX);
// A portrait tile: the icon (iconSize square, centred, with a halo) on a banner face, or the
// fallback text as the face's label when the pack has no such icon.
void DrawPortrait(QPainter& p, const QRectF& rect, float radius, const std::string& iconRef,
                  float iconSize, const QString& fallbackText);
// Draws the icon scaled into rect through the render cache (key "icon|" + icon name); false and
// nothing drawn when the pack has no such icon.
bool DrawIconCached(QPainter& p, const std::string& iconRef, const QRectF& rect);
// DrawIconCached for a picture of which only the part inside shown is ever seen (a background
// that runs on past the window's edge): only that part is rendered.
bool DrawIconCachedPart(QPainter& p, const std::string& iconRef, const QRectF& rect,
                        const QRectF& shown);
// Makes the render DrawIconCachedPart of bitmap (the icon's picture) will look for under p,
// unless it is cached or none is needed, drawing it in bands of rows side by side: for a large
// picture about to be drawn.
void PrepareIconPart(QPainter& p, const std::string& iconRef, const QImage& bitmap,
                     const QRectF& rect, const QRectF& shown);
// A CachePainter drawing the whole image stretched over the rect it is given.
CachePainter DrawImageIntoRect(const QImage* image);

}  // namespace lodestar
