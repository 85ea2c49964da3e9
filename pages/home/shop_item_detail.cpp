/*
 * Lays out one shop item at fixed window coordinates: the picture on the left, the texts on the
 * right, the price box with Buy beneath them. The texts come from the item's JSON, and the
 * measured height of the About text pushes the detail rows down, while the price box keeps its
 * place. Click regions are registered during the painting, the controls before the window and the
 * area behind it.
 */
#include "pages/home/shop_item_detail.h"

#include <QPainter>

#include "pages/home/zenith_modal.h"
#include "pages/home/zenith_shop.h"
#include "window/content/content.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

QString Text(const Json& entry, const char* key) { return WidenUtf8(entry.Get(key).AsString()); }

void DrawCloseButton(QPainter& g) {
    StateGuard guard(g);
    const QRectF circle(1018, 213, 30, 30);
    g.setBrush(PathGradientBrush(circle.center(), 15, 15, QPointF(1028.5, 222),
                                 {{0, 0xFF9E0C0C}, {0.45f, 0xFFE3261C}, {1, 0xFFFF9A8A}}));
    g.setPen(MakePen(0xE5FFFFFF, 2));
    g.drawEllipse(circle);
    QPen cross = MakePen(0xFFFFFFFF, 3.5f);
    cross.setCapStyle(Qt::RoundCap);
    g.setPen(cross);
    // Both strokes reach 5 to each side of the circle's centre, (1018 + 15, 213 + 15) = (1033,
    // 228).
    g.drawLine(QPointF(1028, 223), QPointF(1038, 233));
    g.drawLine(QPointF(1038, 223), QPointF(1028, 233));
}

}  // namespace

void PaintShopItemDetail(QPainter& g, const Json& item) {
    const std::string id = item.Get("id").AsString();
    DimPageArea(g);
    const QRectF window(210, 190, 860, 500);
    DrawCardPanel(g, window, 14);
    DrawGoldBar(g, QRectF(222, 202, 836, 52), 4, 16, 3);
    {
        StateGuard guard(g);
        g.setPen(Qt::NoPen);
        g.setBrush(ToQColor(Palette.Umber));
        g.drawPath(DisplayTextPath(Text(item, "title").toUpper(), 22, QRectF(240, 215, 756, 30),
                                   AlignNear, AlignNear, true));
    }
    DrawCloseButton(g);
    // Repeats the circle's rectangle from DrawCloseButton, so the two must be moved together.
    AddLayerRegion(Layer::Modal, QRectF(1018, 213, 30, 30), CloseItemOverlay());

    FillRoundRectBordered(g, QRectF(228, 272, 400, 400), 8, 0xE509244E, 0x7FFFD65C, 1);
    DrawKindTag(g, 238, 280, Text(item, "kindName"));
    DrawItemPicture(g, item, QRectF(240, 308, 376, 352), 8);

    DrawKindTag(g, 652, 272, QStringLiteral("About"));
    // The height returned for the wrapped text sets where Details begins: a text 36 high gives 302
    // + 36 + 14 = 352, and the first row then starts at 382.
    float y = 302 +
              DrawWrappedText(g, Text(item, "about"), *TrebuchetFont(14, false), 652, 302, 400,
                              Palette.Text, 4) +
              14;
    DrawKindTag(g, 652, y, QStringLiteral("Details"));
    y += 30;
    const QString rows[3][2] = {
        {QStringLiteral("You get"), Text(item, "gives")},
        {QStringLiteral("Works on"), QStringLiteral("Every account, Zenith or not")},
        {QStringLiteral("Buy"), item.Get("once").Truthy() ? QStringLiteral("Once per account")
                                                          : QStringLiteral("As many as you like")},
    };
    for (const auto& row : rows) {
        DrawTextInRect(g, row[0], *TrebuchetFont(13, true), QRectF(652, y, 90, 18), 0xFFFFD66E,
                       AlignNear, AlignNear, false);
        // The wrapped value, not the label, sets the row's height, so a value on two lines moves
        // the rows after it down.
        y +=
            DrawWrappedText(g, row[1], *TrebuchetFont(13, false), 742, y, 310, Palette.Text, 2) + 6;
    }

    const QRectF priceBox(652, 554, 400, 118);
    DrawGlow(g, priceBox, 8, 0x59FFD65C, 8);
    FillRoundRect(g, priceBox, 8, 0x593C2C06);
    StrokeRoundedRect(g, priceBox, 8, 0xD8FFD65C, 1.5f);
    DrawDollarPrice(g, item.Get("price").AsInteger(0), 30, 668, 568);
    DrawTextInRect(g, QStringLiteral("US dollars"), *TrebuchetFont(12.5f, false),
                   QRectF(668, 606, 200, 18), GoldLight, AlignNear, AlignNear, false);
    const QRectF buy(886, 570, 150, 40);
    DrawToggleButton(g, buy, QStringLiteral("Buy"), true);
    // The id is captured by value because the handler runs on a later click, when the item
    // reference may no longer be valid.
    AddLayerRegion(Layer::Modal, buy, [id] { return BuyShopItem(id); });

    const QString note = JsonTextOr(
        GetContentDoc(ContentDoc::Zenith).Get("shop").Get("checkoutNote"),
        QStringLiteral("Secure checkout on the game's site with Stripe. It goes to the game "
                       "account you sign in with."));
    DrawWrappedText(g, note, *TrebuchetFont(12, false), 668, 630, 368, Palette.TextMuted, 2);
    // Comes last because the window's region covers the close circle and Buy, which must get their
    // clicks first.
    AddModalBackRegions(window, CloseItemOverlay());
}

}  // namespace lodestar
