// Small drawing pieces the data pages share: filled circles, the red close button and gold
// display figures.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include "window/toolkit/palette.h"

namespace lodestar {

// Fills the ellipse inscribed in rect (recorded as a Fill "Ellipse").
void FillEllipse(QPainter& p, const QRectF& rect, Argb color);
// The round red close button (30 x 30 at x, y) with its white cross.
void DrawCloseButton(QPainter& p, float x, float y);
// Display-font text from the layout origin (x, y), outlined in Umber 3.5 wide and filled with the
// cream-to-gold gradient over gradientRect (not upper-cased here).
void DrawGoldFigure(QPainter& p, const QString& text, float emSize, float x, float y,
                    const QRectF& gradientRect);

}  // namespace lodestar
