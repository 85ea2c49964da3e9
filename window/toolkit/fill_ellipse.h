// Filled circles and ellipses (dots, portraits, badges), reported to the paint recorder.
#pragma once

#include <QPainter>
#include <QRectF>

#include "window/toolkit/palette.h"

namespace lodestar {

// Fills the ellipse inscribed in rect (recorded as a Fill "Ellipse").
void FillEllipse(QPainter& p, const QRectF& rect, Argb color);

}  // namespace lodestar
