// The shop item detail: the modal card of a Store item that has a checkout ("sku").
#pragma once

#include <QPainter>

#include "window/content/json.h"

namespace lodestar {

// Paints the detail card of the Store item over the page and registers its Modal regions.
void PaintShopItemDetail(QPainter& g, const Json& item);

}  // namespace lodestar
