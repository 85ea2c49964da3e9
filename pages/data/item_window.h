// The economy item window: the modal card of one economy item (header, ownership, value and
// where to get it), drawn while the overlay id is "eco:" followed by the item's key.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "pages/data/data_drawing.h"
#include "pages/data/item_sources.h"
#include "window/content/json.h"

namespace lodestar {

// The card's size and the rows each source section may show.
struct ItemWindowGeometry {
    float leftHeight = 0;   // L
    float rightHeight = 0;  // R, from the listed counts
    float height = 0;       // H, 470 ... 724
    float top = 0;          // T
    bool anyListed = false;
    SourceSectionLayout sections;  // shown after the row limits; y at the first section
};

// The geometry of the item's window (item: an economy item; sources: its entry or null).
ItemWindowGeometry ComputeItemWindowGeometry(const Json& item, const Json& sources);
// The card of one item and its Modal regions (EconomyItemWindow fills the dim backdrop first).
void DrawEconomyItemCard(QPainter& g, const Json& item, const std::string& key);
// The parts of the window (window coordinates) that hide whatever lies below them completely:
// the card less its rounded corners and edge pixels; empty while no economy item window is open.
std::vector<QRectF> ItemWindowOpaqueParts();
// Paints the window of the overlay id's key, or empties the id when the key names no item.
void EconomyItemWindow(QPainter& g);
// The block of the open economy item window's card (screen coordinates), for the economy page
// to render it beside its own blocks; none when no economy item window is open or its id names
// no item.
std::optional<CachedBlock> EconomyItemWindowBlock();

}  // namespace lodestar
