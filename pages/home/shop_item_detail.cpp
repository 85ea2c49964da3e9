#include "pages/home/shop_item_detail.h"

namespace lodestar {

// Not drawn yet: the Zenith page brings the card.
void PaintShopItemDetail(QPainter&, const Json&) {}

}  // namespace lodestar
