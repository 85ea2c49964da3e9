// The DLC showcase: one expansion's banner, its places (name plate and place card each), the
// "Getting there" notes and its loot, with a tab per place that scrolls to it.
#pragma once

#include <QPainter>
#include <vector>

#include "window/content/json.h"
#include "window/toolkit/action.h"
#include "window/toolkit/buttons.h"

namespace lodestar {

// Paints the showcase of the document in page coordinates; returns the content height.
float PaintDlcShowcase(QPainter& g, const Json& showcase);

// Back to the pack list, keeping the scroll offset (the frame lowers it when needed); Repaint.
ClickHandler CloseDlcShowcase();
// Scrolls the DLC page so that page y shows 10 units below the top bar; Repaint.
ClickHandler ScrollToShowcaseSection(float pageY);
// The tab handlers of the showcase's tab strip: tab i scrolls to sectionTops[i].
TabHandlerFactory ShowcaseTabHandler(std::vector<float> sectionTops);

// The store item of a showcase: the last Store item whose "showcase" is the showcase's "id";
// null when none.
const Json* ShowcaseStoreItem(const Json& showcase);

}  // namespace lodestar
