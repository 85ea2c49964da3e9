// The battle pass page: the season's banner, its progress bar, tiles, the pass button, the tier
// cards and the zones of the pass, all from the BattlePass document and today's date.
#pragma once

#include <QPainter>

namespace lodestar {

// Paints the page in page coordinates and returns its content height (always 882).
float PaintBattlePassPage(QPainter& g);

}  // namespace lodestar
