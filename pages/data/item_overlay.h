// The item detail overlay: the one modal item card over the pages, chosen by the overlay id
// ("eco:" + key: the economy item window; a Store item with a checkout: the shop item detail;
// any other Store item: the store item card).
#pragma once

#include <QPainter>

#include "window/content/json.h"

namespace lodestar {

// Paints the overlay of ItemOverlayId in screen coordinates; empties the id when it names
// nothing.
void PaintItemDetailOverlay(QPainter& g);
// The card of a Store item without a checkout.
void DrawStoreItemCard(QPainter& g, const Json& item);

}  // namespace lodestar
