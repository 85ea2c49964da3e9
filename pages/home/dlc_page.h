// The DLC page: the list of packs from the Dlc document, or the showcase that DlcShowcaseId
// names (pages/home/dlc_showcase.h).
#pragma once

#include <QPainter>
#include <string>

#include "window/toolkit/action.h"

namespace lodestar {

// Paints the showcase while DlcShowcaseId names the Showcase document, else the list (emptying
// a DlcShowcaseId that names no showcase); returns the content height.
float PaintDlcPage(QPainter& g);

// Opens the showcase of that id at the top of the page; Repaint.
ClickHandler OpenDlcShowcase(std::string showcaseId);

}  // namespace lodestar
