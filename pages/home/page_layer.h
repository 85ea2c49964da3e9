// A page kept as a picture: pages that show nothing that moves (the battle pass, the DLC list
// and showcase) are rendered once per content snapshot, key, device size and scroll span and
// then blitted, with the click regions of that render registered again on every paint. The
// picture holds the visible part of the page with a margin above and below; scrolling past it
// renders it anew.
//
// The picture lives exactly as long as the window's render cache: emptying that cache (a new
// icon pack, the release at exit) drops it too. While a paint recording runs the page is drawn
// directly, so a recording always holds every operation in page coordinates.
#pragma once

#include <QPainter>
#include <functional>
#include <string>

namespace lodestar {

// The pages that keep a layer. Only the page drawn last keeps its picture: rendering one drops
// the others, so pictures never pile up.
enum class PageLayerSlot : int { BattlePass = 0, DlcList = 1, DlcShowcase = 2 };

// Draws the page from its layer and returns the page's height (page units, from y 0, 1280 wide).
// When the pinned content, the key or the painter's scale changed, height gives the height of
// the new layer and paint draws the page into it in page coordinates, registering its regions.
float DrawPageLayer(QPainter& g, PageLayerSlot slot, const std::string& key,
                    const std::function<float()>& height,
                    const std::function<void(QPainter&)>& paint);

// Drops every layer (at exit, with the other caches).
void ClearPageLayers();

}  // namespace lodestar
