// The shop item detail: the large window over the page for a Store item that has a "sku".
// The item detail overlay hands such items here; Buy starts the item's checkout.
#pragma once

class QPainter;

namespace lodestar {

struct Json;

// Paints the detail of one Store item in window coordinates and registers its Modal regions
// (close, Buy, the window, everything below the top bar).
void PaintShopItemDetail(QPainter& g, const Json& item);

}  // namespace lodestar
