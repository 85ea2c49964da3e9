/*
 * Records the click regions and hover widgets that painting adds, and answers mouse clicks and
 * moves from them. Regions go into four layers, by way of a draw job's own list when one is
 * running. A click looks at the modal layer first, then an open drop-down, the top bar and the
 * page, and the first region holding the point wins. Modal and top bar regions are in window
 * coordinates, the other two in page coordinates, so the scroll is added before searching those.
 */
#include "window/hit_layers.h"

#include <QPainter>
#include <utility>

#include "window/content/content_accessors.h"
#include "window/content/worker_jobs.h"
#include "window/dropdown.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/shapes.h"

namespace lodestar {

std::string HoverKey;
bool HoverPressed = false;
std::map<std::string, float> HoverProgress;

namespace {

// Indexed by the numeric value of Layer, so those values must stay within 0 to 3.
std::array<HitLayer, 4> g_layers;
std::vector<HotWidget> g_hotWidgets;

float CurrentScroll() { return PageScroll(CurrentPage()); }

// The first region of the layer that contains the point, or nullptr.
const HitRegion* FirstHit(const HitLayer& layer, float x, float y) {
    for (const HitRegion& r : layer) {
        if (RectContains(r.rect, x, y)) return &r;
    }
    return nullptr;
}

// A region without a handler still takes the click, and so blocks the regions after it.
Action RunHandler(const HitRegion& r) { return r.onClick ? r.onClick() : Action::None; }

bool AnyOverlayOpen() {
    return !ItemOverlayId.empty() || !ZenithState.selectedPerkKey.empty() || CheckoutStatus.open;
}

}  // namespace

HitLayer& HitLayerOf(Layer layer) { return g_layers[static_cast<int>(layer)]; }

void ClearHitLayers() {
    HitLayerOf(Layer::TopBar).clear();
    HitLayerOf(Layer::Page).clear();
    HitLayerOf(Layer::Modal).clear();
    HitLayerOf(Layer::Dropdown).clear();
}

void AddHitRegion(const QRectF& rect, ClickHandler onClick) {
    AddLayerRegion(Layer::Page, rect, std::move(onClick), true);
}

namespace {

// Null outside a draw job, where the caller writes to the shared layers directly. Inside one,
// regions gather in the job's list and reach the layers on the calling thread after the batch, in
// job order, which keeps the order that the first-hit search depends on.
LayerRegions* DrawJobRegions() {
    SideJob* job = CurrentSideJob();
    if (!job) return nullptr;
    // Only the address matters: it names this list among the job's maps.
    static const char tag = 0;
    return &job->Local<LayerRegions>(&tag, [](LayerRegions& own) {
        for (auto& [layer, region] : own) HitLayerOf(layer).push_back(std::move(region));
    });
}

}  // namespace

void AddLayerRegion(Layer layer, const QRectF& rect, ClickHandler onClick, bool clickable) {
    if (const SideJob* job = CurrentSideJob(); job && job->IsRepeat()) return;
    HitRegion region{rect, std::move(onClick), clickable};
    if (LayerRegions* own = DrawJobRegions()) {
        own->emplace_back(layer, std::move(region));
        return;
    }
    HitLayerOf(layer).push_back(std::move(region));
}

// Swapping empties the job's list, so what is taken here is no longer handed over after the batch;
// the caller must add it again for it to count. Outside a draw job the result is empty.
LayerRegions TakeDrawJobRegions() {
    LayerRegions taken;
    if (LayerRegions* own = DrawJobRegions()) taken.swap(*own);
    return taken;
}

// Left and top edges belong to the rectangle, right and bottom do not: x 10 with width 20 holds 10
// but not 30, so neighbours that touch never share a point.
bool RectContains(const QRectF& rect, float x, float y) {
    return rect.x() <= x && x < rect.x() + rect.width() && rect.y() <= y &&
           y < rect.y() + rect.height();
}

Action HitTestClick(float x, float y) {
    const HitLayer& modal = HitLayerOf(Layer::Modal);
    if (!modal.empty()) {
        // An open overlay swallows every click outside its own regions, the top bar included.
        const HitRegion* r = FirstHit(modal, x, y);
        return r ? RunHandler(*r) : Action::None;
    }
    // Page coordinates: a click at y 100 with the page scrolled by 300 is looked up at 400.
    const float py = y + CurrentScroll();
    if (!OpenDropdownKey.empty()) {
        // The top 60 pixels belong to the top bar, so a list scrolled beneath it gets no click
        // there.
        if (y > 60) {
            if (const HitRegion* r = FirstHit(HitLayerOf(Layer::Dropdown), x, py)) {
                // The option's own action is not passed on, only whether there was one. The open
                // key is left alone here, so closing the list is up to the handler.
                return RunHandler(*r) != Action::None ? Action::Repaint : Action::None;
            }
        }
        // A click outside the list only closes it; whatever lies under the mouse is not triggered.
        OpenDropdownKey.clear();
        return Action::Repaint;
    }
    if (const HitRegion* r = FirstHit(HitLayerOf(Layer::TopBar), x, y)) return RunHandler(*r);
    if (y <= 60) return Action::None;
    if (const HitRegion* r = FirstHit(HitLayerOf(Layer::Page), x, py)) return RunHandler(*r);
    return Action::None;
}

bool IsOverClickable(float x, float y) {
    const HitLayer& modal = HitLayerOf(Layer::Modal);
    if (!modal.empty()) {
        const HitRegion* r = FirstHit(modal, x, y);
        return r && r->clickable;
    }
    const float py = y + CurrentScroll();
    if (!OpenDropdownKey.empty()) {
        // The list's margin is registered as not clickable, which is how it gets false here.
        if (const HitRegion* r = FirstHit(HitLayerOf(Layer::Dropdown), x, py)) return r->clickable;
    }
    if (FirstHit(HitLayerOf(Layer::TopBar), x, y)) return true;
    if (y <= 60) return false;
    return FirstHit(HitLayerOf(Layer::Page), x, py) != nullptr;
}

std::vector<HotWidget>& HotWidgets() { return g_hotWidgets; }

void ClearHotWidgets() { g_hotWidgets.clear(); }

float GetHoverProgress(const HotWidget& widget) {
    auto it = HoverProgress.find(widget.key);
    return it == HoverProgress.end() ? 0.0f : it->second;
}

void AddHotWidget(HotWidget w) {
    if (w.liveValue) w.lastValue = w.liveValue();
    // Widgets without a key get no hover state, and UpdateHover passes over them.
    if (!w.key.empty()) {
        w.hover = GetHoverProgress(w);
        w.pressed = w.key == HoverKey && HoverPressed;
    }
    g_hotWidgets.push_back(std::move(w));
}

// The result reports only changes of the buy button's hover or press; a caller interested in
// HoverKey or videoHovered has to compare them itself.
bool UpdateHover(float x, float y, bool buttonDown) {
    const bool oldHovered = ZenithState.buyHovered;
    const bool oldPressed = ZenithState.buyPressed;
    const ZenithPageLayout& L = ZenithLayout;
    const float s = PageScroll(PageId::Zenith);
    const bool onZenith = CurrentPage() == PageId::Zenith;

    bool overBuy = false;
    if (onZenith && L.heroPainted && !AnyOverlayOpen() && OpenDropdownKey.empty() &&
        IsSalesOpen() && y > 60) {
        const float e = (ArePlansBuyable() && VideoCount() > 1) ? 48.0f : 0.0f;
        // The button's top on screen: with L.y 80, e 48 and a scroll of 100 it is 276, and the
        // button ends at 348.
        const float T = L.y + 248 + e - s;
        overBuy = L.x + 32 <= x && x < L.x + 32 + 464 && T <= y && y < T + 72;
    }
    ZenithState.buyHovered = overBuy;
    ZenithState.buyPressed = overBuy && buttonDown;

    ZenithState.videoHovered = onZenith && L.heroPainted && L.x + L.width - 426 <= x &&
                               x < L.x + L.width - 26 && L.y + 74 - s <= y &&
                               y < L.y + 74 - s + 225;

    std::string key;
    if (!AnyOverlayOpen() && OpenDropdownKey.empty() && x >= 0) {
        const float offset = CurrentScroll();
        // Searched from the back, so where widgets overlap the one added last wins.
        for (auto it = g_hotWidgets.rbegin(); it != g_hotWidgets.rend(); ++it) {
            if (it->key.empty()) continue;
            QRectF r = it->rect;
            if (it->scrollsWithPage) {
                // Scrolling widgets pass beneath the top bar and must not react there; fixed ones
                // are still tested.
                if (y <= 60) continue;
                r.translate(0, -offset);
            }
            if (RectContains(r, x, y)) {
                key = it->key;
                break;
            }
        }
    }
    HoverKey = key;
    HoverPressed = buttonDown && !HoverKey.empty();
    return ZenithState.buyHovered != oldHovered || ZenithState.buyPressed != oldPressed;
}

void AddHoverHighlight(const std::string& key, const QRectF& rect, std::uint32_t colour) {
    HotWidget w;
    w.key = key;
    w.rect = rect;
    // Grows the painted area by 12 on each side, so a 100 by 30 rectangle gets 124 by 54, while
    // hovering still tests the smaller one.
    w.paintRect = rect.adjusted(-12, -12, 12, 12);
    w.scrollsWithPage = true;
    // Captured by value, since the painter is kept in the widget and called after this function
    // has returned.
    w.painter = [rect, colour](QPainter& g, float hover, bool pressed) {
        DrawHoverHighlight(g, rect, float(rect.height() * 0.5), colour, hover, pressed, 0.1f);
    };
    AddHotWidget(std::move(w));
}

}  // namespace lodestar
