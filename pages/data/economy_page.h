// The economy page: header band, leaderboards, filter band and the sortable item table.
//
// The filtered and sorted list lives in EconomyViewState and is rebuilt only when the filter key
// or the content snapshot changes; only the visible rows are painted, each through the row
// cache. Window thread only.
#pragma once

#include <QPainter>
#include <QString>
#include <cstdint>
#include <string>

#include "window/content/json.h"
#include "window/page_state.h"
#include "window/toolkit/action.h"

namespace lodestar {

// Paints the page; returns its content height (panel height + 88).
float PaintEconomyPage(QPainter& g);
// The text that describes the filters and the sort of EconomyViewState.
QString EconomyFilterKey();
// Rebuilds the list when the filter key or the pinned snapshot changed; true when it did.
bool RefreshEconomyList();
// The value an item sorts by in a column (Name has none: it sorts by text).
double EconomySortValue(const Json& item, EconomySortColumn column);
// Byte-wise comparison of the two items' names, ascending or descending.
bool EconomyNameLess(bool descending, const Json& a, const Json& b);
// One table row at top y (the row cache's painter); index is the row's place in the list.
void DrawEconomyItemRow(QPainter& g, const Json& item, std::size_t index, float y);

// Click bodies; each returns Repaint.
Action ToggleRarityFilter(std::int64_t rarity);
Action ToggleSourceKindFilter(const std::string& name);
Action ToggleTradeableOnly();
Action ToggleOwnedOnly();
Action ChooseSlotOption(const std::string& slot);
Action ChooseEverySlot();
Action SortByColumn(EconomySortColumn column);

}  // namespace lodestar
