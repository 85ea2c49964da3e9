// A page kept as a picture: pages that show nothing that moves (the battle pass, the DLC list
// and showcase) are rendered once per content snapshot, key, device size and scroll span and
// then blitted, with the click regions of that render registered again on every paint. A new
// picture holds the part of the page on screen; one rendered because the page scrolled past
// its picture holds a margin above and below too, so the next small scrolls reuse it.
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

// True while a layer renders and rect (page units) lies wholly outside the part of the page its
// picture holds: the page may leave that drawing out, but still registers its click regions.
// False at any other time, so a recording or a direct paint draws everything.
bool OutsidePageLayer(const QRectF& rect);

}  // namespace lodestar
