// The checkout status panel: after a membership or shop item checkout, a modal panel over the
// Zenith page that reports Confirming (spinner), Complete or Pending.
//
// Index:
//   CheckoutPanelRect, CheckoutSpinnerRect, CheckoutPanelButtonRect   geometry (window)
//   CheckoutPanelTexts                  title, about and button for the state and mode
//   SubstituteItemTitle, CheckoutItemId the "{item}" substitution and the item it names
//   ShowItemCheckoutStatus, ShowZenithCheckoutStatus   the outcome sinks
//   PaintCheckoutStatusPanel, CloseCheckoutPanel
#pragma once

#include <QRectF>
#include <QString>
#include <string>

#include "window/page_state.h"
#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// The panel for the current state and mode: 640 or 560 wide, 230 or 270 high, centred below
// the top bar.
QRectF CheckoutPanelRect();
// 48 x 48, centred across, 64 above the panel's bottom.
QRectF CheckoutSpinnerRect();
// The 220 x 50 button (shown except while Confirming).
QRectF CheckoutPanelButtonRect();

struct CheckoutPanelTexts {
    QString title;
    QString about;
    QString button;  // empty while Confirming
};
// The texts of the current state and mode, "{item}" already replaced.
CheckoutPanelTexts GetCheckoutPanelTexts();

// The Store item the item panel names (the item of the checkout that reported).
std::string& CheckoutItemId();
// Every "{item}" replaced by that item's title, or "Your item" when no Store item has the id.
QString SubstituteItemTitle(const QString& text);

void ShowItemCheckoutStatus(CheckoutPanelState state, const std::string& itemId);
void ShowZenithCheckoutStatus(CheckoutPanelState state);
void PaintCheckoutStatusPanel(QPainter& g);
Action CloseCheckoutPanel();

}  // namespace lodestar
