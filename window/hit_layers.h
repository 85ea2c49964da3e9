// Hit layers, hover and hot widgets: what the last paint registered for input.
//
// The window is painted in immediate mode: every paint registers its click regions in four
// layers and its hover-animated elements as hot widgets; input between two paints is resolved
// against what the last paint registered. Coordinates are logical units; screen coordinates are
// the window's, page coordinates add the current page's scroll offset to y.
//
// Index:
//   HitRegion, HitLayer, Layer        click regions and the four layers
//   AddHitRegion, AddLayerRegion      registration (Page layer; any layer)
//   HitTestClick, IsOverClickable     the click dispatch and the cursor test
//   HoverPainter, HotWidget           hover-animated elements
//   AddHotWidget, AddHoverHighlight   their registration
//   HoverKey, HoverPressed, HoverProgress, GetHoverProgress, UpdateHover
//   ClearHitLayers, ClearHotWidgets   per-paint reset
#pragma once

#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// A click region: clickable only chooses the hand or the arrow cursor; clicks reach a region
// whatever its flag.
struct HitRegion {
    QRectF rect;
    ClickHandler onClick;
    bool clickable = true;
};

using HitLayer = std::vector<HitRegion>;

// The four layers, searched Modal, Dropdown, TopBar, Page.
enum class Layer : int { Modal = 0, Dropdown = 1, TopBar = 2, Page = 3 };

// The layer's regions of the last paint (Modal and TopBar in screen, the others in page
// coordinates).
HitLayer& HitLayerOf(Layer layer);

// Empties the four layers in the order TopBar, Page, Modal, Dropdown.
void ClearHitLayers();

// Appends {rect, onClick, clickable true} to the Page layer (page coordinates).
void AddHitRegion(const QRectF& rect, ClickHandler onClick);
// Appends a region to any layer.
void AddLayerRegion(Layer layer, const QRectF& rect, ClickHandler onClick, bool clickable = true);

// Regions added by a draw job (a picture rendered beside others) are kept by the job and added
// to their layers after its batch, in job order. This takes those the running job has added so
// far off it, for a caller that registers them itself; empty outside a draw job.
using LayerRegions = std::vector<std::pair<Layer, HitRegion>>;
LayerRegions TakeDrawJobRegions();

// Half-open containment on both axes.
bool RectContains(const QRectF& rect, float x, float y);

// The action of the region under a click at screen (x, y); None when nothing takes it.
Action HitTestClick(float x, float y);
// True when the cursor at screen (x, y) should be the hand.
bool IsOverClickable(float x, float y);

// Draws a hot widget's hover look: eased hover 0..1, pressed while the button is held on it.
using HoverPainter = std::function<void(QPainter& g, float hover, bool pressed)>;

struct HotWidget {
    std::string key;   // identifies the widget across paints; empty never becomes the hover key
    QRectF rect;       // the sensitive rectangle
    QRectF paintRect;  // what the hover look may cover; redrawn when it changes
    bool scrollsWithPage = true;              // page coordinates (true) or screen coordinates
    std::function<std::int64_t()> liveValue;  // optional: redraw whenever it changes
    HoverPainter painter;
    std::int64_t lastValue = 0;
    float hover = 0;
    bool pressed = false;
};

// The hot widgets of the last paint in registration order.
std::vector<HotWidget>& HotWidgets();
// Destroys the hot widgets of the previous paint.
void ClearHotWidgets();

// Samples the widget's live value and hover state and appends it.
void AddHotWidget(HotWidget widget);
// The standard hover highlight of a page element (rect grown by 12 for painting).
void AddHoverHighlight(const std::string& key, const QRectF& rect, std::uint32_t colour);

// Key of the hot widget under the pointer; empty when none.
extern std::string HoverKey;
// The left button is held and HoverKey is not empty.
extern bool HoverPressed;
// Eased hover amount 0..1 per key, advanced by the animation tick.
extern std::map<std::string, float> HoverProgress;

// HoverProgress of the widget's key, 0 when it has none.
float GetHoverProgress(const HotWidget& widget);

// Pointer tracking: on every move, press, release and when the pointer leaves (x = -1).
// True when the whole window must be repainted.
bool UpdateHover(float x, float y, bool buttonDown);

}  // namespace lodestar
