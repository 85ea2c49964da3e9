/*
 * Paints the modal that reports how a checkout went and supplies the functions that open and close
 * it. Opening it switches to the Zenith page and writes the outcome into the shared
 * CheckoutStatus, for a shop item together with the item's id. Painting then derives everything
 * from that state: size, texts, and whether a spinner or a button shows. Wording comes from the
 * Zenith document with built-in text as the fallback, and "{item}" is filled in from the Store
 * item with the stored id.
 */
#include "pages/home/checkout_status_panel.h"

#include <QPainter>

#include "pages/home/zenith_modal.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// The key of the content object that holds a state's wording, with the built-in texts handed along
// as fallbacks for its fields.
struct TextDefaults {
    const char* object;
    QString title;
    QString about;
    QString button;
};

// Picks the content key and fallback texts. A completed item checkout reads "delivered", a
// completed membership "welcome"; a state that is neither Complete nor Pending takes the
// confirming texts, the same for both modes and with no button text.
TextDefaults Defaults(CheckoutPanelState state, bool item) {
    const QString confirmingTitle = QStringLiteral("Confirming your payment\u2026");
    const QString confirmingAbout = QStringLiteral(
        "Finish in the checkout window. The game's site is confirming your payment with Stripe.");
    switch (state) {
        case CheckoutPanelState::Complete:
            if (item) {
                return {"delivered", QStringLiteral("Delivered to your game account"),
                        QStringLiteral("{item} is on your game account: in game within seconds, "
                                       "or at your next login."),
                        QStringLiteral("OK")};
            }
            return {"welcome", QStringLiteral("Welcome to Zenith"),
                    QStringLiteral("Thanks for subscribing!"), QStringLiteral("Let's go")};
        case CheckoutPanelState::Pending:
            if (item) {
                return {"pending", QStringLiteral("Still confirming"),
                        QStringLiteral("{item} arrives as soon as the payment clears."),
                        QStringLiteral("OK")};
            }
            return {"pending", QStringLiteral("Still confirming"),
                    QStringLiteral("Your Zenith will switch on as soon as the payment clears."),
                    QStringLiteral("OK")};
        default:
            return {"confirming", confirmingTitle, confirmingAbout, QString()};
    }
}

}  // namespace

std::string& CheckoutItemId() {
    static std::string id;
    return id;
}

QRectF CheckoutPanelRect() {
    const float w = CheckoutStatus.itemMode ? 560 : 640;
    const float h = CheckoutStatus.state == CheckoutPanelState::Confirming ? 230 : 270;
    // The 60 units of the top bar shift the centre to y 440 for both heights. A 270 high panel
    // starts at 305 and a 230 high one at 325, so the top edge moves when the state changes.
    return QRectF((1280 - w) / 2, (760 - h) / 2 + 60, w, h);
}

QRectF CheckoutSpinnerRect() {
    const QRectF p = CheckoutPanelRect();
    return QRectF(p.x() + p.width() / 2 - 24, p.y() + p.height() - 64, 48, 48);
}

QRectF CheckoutPanelButtonRect() {
    const QRectF p = CheckoutPanelRect();
    // Measured from the bottom edge, which leaves 24 units under the 50 high button in either
    // mode.
    return QRectF(p.x() + (p.width() - 220) / 2, p.y() + p.height() - 74, 220, 50);
}

QString SubstituteItemTitle(const QString& text) {
    static const QString placeholder = QStringLiteral("{item}");
    if (!text.contains(placeholder)) return text;
    // Looked up on each call by id, so no pointer into the Store document is kept between paints.
    const Json* item = FindStoreItem(CheckoutItemId());
    const QString title =
        item ? WidenUtf8(item->Get("title").AsString()) : QStringLiteral("Your item");
    // One pass from left to right: inserted titles are never searched again.
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(placeholder); at >= 0; at = text.indexOf(placeholder, from)) {
        out += text.mid(from, at - from);
        out += title;
        // Resumes behind the placeholder in the source text, not in the output. A title that
        // itself contains "{item}" is therefore copied as it is and cannot make the loop run on.
        from = at + placeholder.size();
    }
    out += text.mid(from);
    return out;
}

CheckoutPanelTexts GetCheckoutPanelTexts() {
    const bool item = CheckoutStatus.itemMode;
    const TextDefaults d = Defaults(CheckoutStatus.state, item);
    const Json& zenith = GetContentDoc(ContentDoc::Zenith);
    // Item wording sits one level deeper: a delivered item reads shop.delivered, a new membership
    // reads welcome at the top of the document.
    const Json& object = (item ? zenith.Get("shop") : zenith).Get(d.object);
    CheckoutPanelTexts t;
    t.title = SubstituteItemTitle(JsonTextOr(object.Get("title"), d.title));
    t.about = SubstituteItemTitle(JsonTextOr(object.Get("about"), d.about));
    // The button text stays empty while Confirming even if the document supplies one, in step with
    // the painter, which draws no button then.
    if (CheckoutStatus.state != CheckoutPanelState::Confirming) {
        t.button = JsonTextOr(object.Get("button"), d.button);
    }
    return t;
}

void ShowItemCheckoutStatus(CheckoutPanelState state, const std::string& itemId) {
    SetPage(PageId::Zenith);
    PendingScrollAnchor = "shop";
    CheckoutItemId() = itemId;
    CheckoutStatus.state = state;
    CheckoutStatus.itemMode = true;
    CheckoutStatus.open = true;
}

void ShowZenithCheckoutStatus(CheckoutPanelState state) {
    SetPage(PageId::Zenith);
    PageScroll(PageId::Zenith) = 0;
    CheckoutStatus.open = true;
    CheckoutStatus.state = state;
}

Action CloseCheckoutPanel() {
    // Only the open flag changes; the state and the item id stay until the next outcome overwrites
    // them.
    CheckoutStatus.open = false;
    return Action::Repaint;
}

void PaintCheckoutStatusPanel(QPainter& g) {
    const CheckoutPanelTexts texts = GetCheckoutPanelTexts();
    const QRectF panel = CheckoutPanelRect();
    const float px = float(panel.x());
    const float py = float(panel.y());
    const float w = float(panel.width());
    const bool confirming = CheckoutStatus.state == CheckoutPanelState::Confirming;
    DimPageArea(g);
    DrawCardPanel(g, panel, 16);
    if (confirming) DrawSpinner(g, CheckoutSpinnerRect(), AnimationClock());
    DrawGoldBar(g, QRectF(px + 14, py + 14, w - 28, 52), 6, 14, 23);
    // The title shrinks from 28 until it fits w - 88, so it keeps 30 units clear at each end of
    // the gold bar, which is w - 28 wide.
    const float em = FitDisplayFontSize(g, texts.title, 28, w - 88);
    // Centres a line of 1.05 em in the 52 high bar: at em 28 the line is 29.4 high and starts 11.3
    // below the bar's top.
    DrawDisplayText(g, texts.title, em, px + 14, py + 14 + (52 - em * 1.05f) / 2, true, true,
                    w - 28, AlignCenter);
    DrawTextInRect(g, texts.about, *TrebuchetFont(16, false),
                   QRectF(px + 50, py + 92, w - 100, 110), 0xFFE2F4FF, AlignCenter, AlignNear,
                   true);
    if (!confirming) {
        const QRectF button = CheckoutPanelButtonRect();
        DrawSlantedButton(g, button, texts.button, true, 9);
        AddLayerRegion(Layer::Modal, button, CloseCheckoutPanel);
    }
    AddModalBackRegions(panel, CloseCheckoutPanel);
}

}  // namespace lodestar
