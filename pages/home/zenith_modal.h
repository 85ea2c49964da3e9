// What the Zenith page's modal windows share: the dimmed page area and the two regions under
// every modal card.
#pragma once

#include <QRectF>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// Fills the page area (0, 60, 1280, 760) with the modal dim.
void DimPageArea(QPainter& g);
// Registers, after the card's own controls, the card (a click on it does nothing) and then
// everything below the top bar, which runs close; both Modal, with the arrow cursor.
void AddModalBackRegions(const QRectF& card, ClickHandler close);

}  // namespace lodestar
