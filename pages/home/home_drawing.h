// Small drawing helpers shared by the Home page's panels and cards.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <string_view>

#include "window/toolkit/palette.h"
#include "window/toolkit/render_cache.h"

namespace lodestar {

// Fills the ellipse inscribed in rect (reported to the recorder as a Fill "Ellipse").
void FillEllipse(QPainter& p, const QRectF& rect, Argb color);
// Draws the src part (image pixels) of the image stretched into dest; nothing for no image.
void DrawImagePart(QPainter& p, const QImage* image, const QRectF& dest, const QRectF& src);
// A cache painter drawing the src part of the named icon (the whole icon for an empty src)
// stretched over its rectangle.
CachePainter DrawIconPart(std::string iconName, QRectF src = {});
// The 64-bit FNV-1a hash of the bytes as an unsigned decimal text.
std::string HashText(std::string_view bytes);
// The same hash of a text's UTF-16 code units taken as little-endian bytes.
std::string HashText(const QString& text);

}  // namespace lodestar
