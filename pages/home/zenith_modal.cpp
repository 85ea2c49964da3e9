/*
 * Dims the page behind a modal card and registers the regions that catch clicks missing the card's
 * controls, the card itself before its surroundings.
 */
#include "pages/home/zenith_modal.h"

#include <QPainter>

#include "window/hit_layers.h"
#include "window/toolkit/palette.h"

namespace lodestar {

void DimPageArea(QPainter& g) { g.fillRect(QRectF(0, 60, 1280, 760), ToQColor(0xBC020C1C)); }

void AddModalBackRegions(const QRectF& card, ClickHandler close) {
    AddLayerRegion(
        Layer::Modal, card, [] { return Action::None; }, false);
    AddLayerRegion(Layer::Modal, QRectF(0, 60, 1280, 820), std::move(close), false);
}

}  // namespace lodestar
