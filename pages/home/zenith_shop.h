// The Zenith shop section: open-shop cards with Buy, or grey closed-shop tiles; the item
// picture and the Buy handler that the shop item detail shares.
//
// Index:
//   ShopGridColumns, ShopCardRect         the grid by the shop's state (page coordinates)
//   PaintZenithShopSection                the section (draw false only measures)
//   DrawShopItemCard, DrawStoreItemTile   the open card and the closed tile
//   DrawItemPicture                       picture with glow and sparkles, or the title banner
//   BuyShopItem                           starts a Store item's checkout
#pragma once

#include <QRectF>
#include <cstddef>
#include <string>

#include "window/content/json.h"
#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// Card i of the grid whose top is gridTop, for the open or closed shop.
QRectF ShopCardRect(float gridTop, std::size_t index, bool open);

float PaintZenithShopSection(QPainter& g, float top, bool draw);
void DrawShopItemCard(QPainter& g, const Json& item, const QRectF& rect);
void DrawStoreItemTile(QPainter& g, const Json& item, const QRectF& rect);
void DrawItemPicture(QPainter& g, const Json& entry, const QRectF& rect, float radius);

// None when no Store item has the id, the shop is closed or its checkout address is not on
// the site; otherwise CheckoutItem with the address as the pending link and the item handed
// to the dispatcher with it.
Action BuyShopItem(const std::string& itemId);

}  // namespace lodestar
