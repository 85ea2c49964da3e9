// The Zenith membership page: the page painter, its animation rectangle and the keyboard's buy
// button. InstallZenithPage (home_pages.h) puts them into the frame's slots.
#pragma once

#include <QRectF>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// Paints the hero, the perks and the shop; writes ZenithLayout; returns the content height.
float PaintZenithPage(QPainter& g);
// The window rectangle the animation step repaints: the panel's spinner while Confirming, the
// buy-button strip while sales are open and nothing is open, else empty.
QRectF ZenithAnimationRect();
// Space or Enter on the focused buy button (the frame's PressFocusedBuyButton calls it): the
// membership checkout, or None.
Action PressZenithBuyButton();
// The item overlay for Store ids until the item detail overlay is installed by the data pages:
// an unknown id closes it, an item with a "sku" shows the shop item detail.
void PaintStoreItemOverlay(QPainter& g);

}  // namespace lodestar
