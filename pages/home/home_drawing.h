// Small drawing helpers shared by the Home page's panels and cards.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "window/toolkit/easing.h"
#include "window/toolkit/fill_ellipse.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/render_cache.h"

namespace lodestar {

// Draws the src part (image pixels) of the image stretched into dest; nothing for no image.
void DrawImagePart(QPainter& p, const QImage* image, const QRectF& dest, const QRectF& src);
// A cache painter drawing the src part of the named icon (the whole icon for an empty src)
// stretched over its rectangle.
CachePainter DrawIconPart(std::string iconName, QRectF src = {});
// The Home page's cached pictures: each is painted once and blitted afterwards; while a paint
// is recorded they draw directly, so that the record shows every part.

// The src part of the image (the whole image for an empty src) stretched over rect, through
// the render cache under key, at alpha; a part that already has rect's device size is drawn as
// it is, without a copy.
void DrawImagePartCached(QPainter& p, const std::string& key, const QImage* image,
                         const QRectF& rect, QRectF src = {}, float alpha = 1);

// DrawPagePanel (radius 14, glow) through the render cache, one picture per size.
void DrawPagePanelCached(QPainter& p, const QRectF& rect);

// A small pill button (DrawPillButton, small size class) through the render cache; returns its
// width, the label's width + 22.
float DrawSmallPillCached(QPainter& p, float x, float y, const QString& label, int style,
                          bool enabled);

// What paint draws at page coordinates inside area, through the render cache under key.
void DrawCachedInPlace(QPainter& p, const std::string& key, const QRectF& area,
                       const std::function<void(QPainter&)>& paint);

// The 64-bit FNV-1a hash of the bytes as an unsigned decimal text.
std::string HashText(std::string_view bytes);
// The same hash of a text's UTF-16 code units taken as little-endian bytes.
std::string HashText(const QString& text);

}  // namespace lodestar
