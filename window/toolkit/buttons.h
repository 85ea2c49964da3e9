// Buttons, toggles and check boxes. They only paint (except DrawTabStrip, which registers one
// click region per tab); the caller registers a HitRegion or HotWidget for the same rectangle.
// Functions that size themselves to their label return the width they used.
//
// Index:
//   PillStyle, PillSize, DrawPillButton          pill text buttons (blue, green, red, flat)
//   DrawBannerButton                            wide banner face with a display label
//   DrawSlantedButton, DrawSlantedButtonHover   slanted hero button (blue or gold)
//   DrawToggleButton, DrawCheckbox              on/off toggle, check box
//   DrawRoundArrowButton                        circular carousel arrow
//   TabStripItem, TabHandlerFactory, DrawTabStrip   the tab strip (always 52 high)
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "window/toolkit/action.h"

namespace lodestar {

// Colour styles of DrawPillButton (any other value draws blue).
enum PillStyle : int { PillBlue = 0, PillGreen = 1, PillRed = 2, PillFlat = 3 };
// Size classes of DrawPillButton (any other value draws medium).
enum PillSize : int { PillSmall = 0, PillMedium = 1, PillLarge = 2 };

// A pill button at (x, y) sized to its label (at least minimumWidth); returns its width.
// Heights: small 24, medium 30, large 52.
float DrawPillButton(QPainter& p, float x, float y, const QString& label, int style, int sizeClass,
                     bool enabled, float minimumWidth);
// The deep blue banner face with the upper-cased label as a display outline (cyan halo).
void DrawBannerButton(QPainter& p, const QRectF& rect, float radius, const QString& label,
                      float labelEmSize);
// The slanted hero button (top edge 12 right of the bottom edge), blue or gold with sparkles.
void DrawSlantedButton(QPainter& p, const QRectF& rect, const QString& label, bool gold,
                       float sparkleSeed);
// The gold slanted button with seed 3, lightened while hovered.
void DrawSlantedButtonHover(QPainter& p, const QRectF& rect, const QString& label, bool hovered);
// The green on/off toggle; returns rect's width.
float DrawToggleButton(QPainter& p, const QRectF& rect, const QString& label, bool on);
// The check box (17 x 17 in every caller) with an optional tick.
void DrawCheckbox(QPainter& p, const QRectF& rect, bool ticked, bool enabled);
// The round carousel arrow with a gold chevron pointing right or left.
void DrawRoundArrowButton(QPainter& p, const QRectF& rect, bool pointsRight);

// One tab of the tab strip.
struct TabStripItem {
    QString title;
    QString subtitle;
};
// Makes the click handler of the tab at index; may be empty (display-only strip).
using TabHandlerFactory = std::function<ClickHandler(unsigned index)>;
// The tab strip bar with its tabs; registers a Page region per tab when factory is set; returns 52.
float DrawTabStrip(QPainter& p, float x, float y, float width,
                   const std::vector<TabStripItem>& tabs, const TabHandlerFactory& factory);

}  // namespace lodestar
