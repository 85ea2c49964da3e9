/*
 * Picks the card that the overlay id calls for and draws the plain store card itself.
 * PaintItemDetailOverlay tests for the economy prefix first, then looks the id up among the Store
 * items; a non-null sku leads to the shop item detail, and otherwise DrawStoreItemCard paints
 * inside a cached block. An id that finds no Store item is emptied. The store card uses fixed
 * coordinates, apart from the stats, which start below the art, and the details, which the height
 * of the about text pushes down.
 */
#include "pages/data/item_overlay.h"

#include <QPainterPath>
#include <algorithm>

#include "pages/data/data_drawing.h"
#include "pages/data/item_index.h"
#include "pages/data/item_window.h"
#include "pages/home/shop_item_detail.h"
#include "window/content/content_accessors.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// The title is filled as glyph outlines, which carry no text, so while recording a record is added
// with the capitalised text, colour and size. Its rectangle is the bounds of the outlines, not the
// layout box.
void DrawTitle(QPainter& g, const QString& title) {
    const QPainterPath path = DisplayTextPath(ToUpperWide(title), 22, QRectF(240, 205, 756, 30),
                                              AlignNear, AlignNear, false);
    g.fillPath(path, QBrush(ToQColor(Palette.Umber)));
    if (IsRecording()) {
        PaintRecord r;
        r.op = PaintOp::DisplayText;
        r.name = QStringLiteral("Title");
        r.text = ToUpperWide(title);
        r.rect = path.boundingRect();
        r.color = Palette.Umber;
        r.size = 22;
        RecordPaint(std::move(r));
    }
}

// y is the caller's cursor: a row is drawn at it and moves it down 22, so the order of calls is
// the order of rows.
void DrawDetailRow(QPainter& g, float& y, const QString& label, const QString& value) {
    DrawTextInRect(g, label, *TrebuchetFont(13, true), QRectF(652, y, 90, 18), 0xFF60B6F0,
                   AlignNear, AlignNear, false);
    DrawTextInRect(g, value, *TrebuchetFont(13, false), QRectF(742, y, 310, 18), Palette.Text,
                   AlignNear, AlignNear, false);
    y += 22;
}

}  // namespace

void DrawStoreItemCard(QPainter& g, const Json& item) {
    const Json& game = item.Get("gameItem");
    const Json& stats = game.Get("stats");
    const bool hasStats = stats.Size() > 0;
    const std::int64_t rarity = game.Get("rarity").AsInteger(0);

    FillRoundRect(g, QRectF(0, 60, 1280, 760), 0, 0xBC020C1C);
    const QRectF card(210, 180, 860, 520);
    DrawGlow(g, card, 14, 0x8C3DE9FF, 24);
    FillRoundRectGradient(g, card, 14, {{0, 0xFF0E3A70}, {1, 0xFF061C3C}}, 1);
    StrokeRoundedRect(g, card, 14, Palette.Accent, 2.5f);

    DrawGoldBar(g, QRectF(222, 192, 836, 52), 4, 16, 3);
    DrawTitle(g, WidenUtf8(item.Get("title").AsString()));
    DrawCloseButton(g, 1018, 203);
    AddLayerRegion(Layer::Modal, QRectF(1018, 203, 30, 30), CloseItemOverlay(), true);

    FillRoundRectBordered(g, QRectF(228, 262, 400, 420), 8, 0xE509244E, 0x723D96E6, 1);
    DrawKindTag(g, 238, 270, WidenUtf8(item.Get("kindName").AsString()));
    // With stats the art gives up height: 298 + 200 + 14 puts the Stats heading at 512 and the
    // first row at 532. Without them the art reaches 670, inside the box that ends at 682.
    const QRectF art(240, 298, 376, hasStats ? 200 : 372);
    DrawArt(g, art, 8, game.Get("icon").AsString(), 112, QStringLiteral("?"));
    if (rarity >= 4) {
        StateGuard guard(g);
        g.setClipRect(art, Qt::IntersectClip);
        DrawSparkles(g, art, 6, 11, 7);
    }
    if (hasStats) {
        float y = 298 + float(art.height()) + 14;
        DrawKickerSmall(g, QStringLiteral("Stats"), 242, y, Palette.AccentLight);
        y += 20;
        for (const JsonMember& m : stats.members) {  // no limit: many stats run past the box
            DrawTextInRect(g, WidenUtf8(m.key), *TrebuchetFont(13, false), QRectF(242, y, 200, 18),
                           Palette.TextMuted, AlignNear, AlignNear, false);
            DrawTextInRect(g, FormatThousands(m.value.AsInteger(0)), *TrebuchetFont(13, true),
                           QRectF(442, y, 100, 18), Palette.Text, AlignNear, AlignNear, false);
            y += 21;
        }
    }

    DrawKindTag(g, 652, 262, QStringLiteral("About"));
    const float about = DrawWrappedText(g, WidenUtf8(item.Get("about").AsString()),
                                        *TrebuchetFont(14, false), 652, 292, 400, Palette.Text, 5);
    // The text's drawn height sets where the details begin. A height of 60 puts the tag at 366 and
    // the first row at 396. The four rows end at 424 plus the text height, so a text higher than
    // 140 would push them into the price box at 564.
    float y = 292 + about + 14;
    DrawKindTag(g, 652, y, QStringLiteral("Details"));
    y += 30;
    DrawDetailRow(g, y, QStringLiteral("Slot"), ItemSlotLabel(game.Get("slot").AsString()));
    // The clamp keeps the name lookup within 0 to 4, so a rarity of 7 is named as 4; the sparkle
    // test above uses the unclamped number.
    DrawDetailRow(g, y, QStringLiteral("Rarity"),
                  RarityName(std::clamp<std::int64_t>(rarity, 0, 4)));
    DrawDetailRow(g, y, QStringLiteral("Level"),
                  QString::number(item.Get("level").AsInteger(1)) + QStringLiteral(" or higher"));
    DrawDetailRow(g, y, QStringLiteral("Trade"),
                  game.Get("tradeable").Truthy() ? QStringLiteral("Can be traded")
                                                 : QStringLiteral("Stays with you"));

    const QRectF priceBox(652, 564, 400, 118);
    DrawGlow(g, priceBox, 8, 0x59FFD65C, 8);
    FillRoundRectBordered(g, priceBox, 8, 0x593C2C06, 0xD8FFD65C, 1.5f);
    DrawGoldFigure(g, FormatDollarPrice(item.Get("price").AsInteger(0)), 30, 668, 578,
                   QRectF(652, 578, 140, 36));
    DrawTextInRect(g, QStringLiteral("US dollars"), *TrebuchetFont(12.5f, false),
                   QRectF(668, 616, 200, 18), 0xFFFFDC6E, AlignNear, AlignNear, false);
    DrawToggleButton(g, QRectF(886, 580, 150, 40), QStringLiteral("Buy"), false);
    DrawWrappedText(g,
                    QStringLiteral("Checkout isn't open yet: buying comes with launcher sign-in. "
                                   "Nothing here charges you."),
                    *TrebuchetFont(12, false), 668, 640, 368, Palette.TextMuted, 2);

    // Regions go in from the innermost outward: close button, card, backdrop. The card's region
    // does nothing, so that a click on the card is not taken as one on the backdrop, which closes
    // the overlay.
    AddLayerRegion(
        Layer::Modal, card, [] { return Action::None; }, false);
    AddLayerRegion(Layer::Modal, QRectF(0, 60, 1280, 820), CloseItemOverlay(), false);
}

void PaintItemDetailOverlay(QPainter& g) {
    if (ItemOverlayId.size() >= 4 && ItemOverlayId.compare(0, 4, "eco:") == 0) {
        EconomyItemWindow(g);
        return;
    }
    const Json* item = FindStoreItem(ItemOverlayId);
    if (!item) {
        ItemOverlayId.clear();
        return;
    }
    if (item->Get("sku").kind != JsonKind::Null) {
        PaintShopItemDetail(g, *item);
        return;
    }
    // The key holds the content generation and the id, so new content or another item gets a
    // picture of its own.
    DrawCachedBlock(g, "store-card|" + std::to_string(ContentGeneration()) + "|" + ItemOverlayId,
                    QRectF(0, 60, 1280, 760), [item](QPainter& p) { DrawStoreItemCard(p, *item); });
}

}  // namespace lodestar
