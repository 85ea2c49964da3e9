#include "pages/home/zenith_shop.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "pages/home/zenith_tiles.h"
#include "window/action_dispatcher.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

struct GridSpec {
    int columns;
    float cardWidth;
    float cardHeight;
    float gap;
};

GridSpec Grid(bool open) {
    const int d = open ? 3 : 4;
    const float gap = open ? 18 : 14;
    return {d, (1212 - (d - 1) * gap) / d, open ? 372.0f : 300.0f, gap};
}

QString Text(const Json& entry, const char* key) { return WidenUtf8(entry.Get(key).AsString()); }

// 78 % of the usual luminance weights, alpha at 60 %: the faded grey of closed-shop tiles.
ColorMatrix ClosedTileMatrix() {
    ColorMatrix c;
    const float w[3] = {0.234f, 0.4602f, 0.0858f};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) c.m[row][col] = w[row];
    }
    c.m[3][3] = 0.6f;
    c.m[4][4] = 1.0f;
    return c;
}

// A card's picture depends on the content and on the item's place in the list: keyed by both,
// items sharing an id (or having none) never show one another's card, and a refresh that
// changes an item never leaves its old tile on screen.
std::string CardKey(const char* kind, const Json& item, std::size_t index) {
    return std::string(kind) + item.Get("id").AsString() + "|" + std::to_string(index);
}

// Room around the panel for its glow.
constexpr float kChromeMargin = 16;
// Room around an open card for its glow.
constexpr float kCardMargin = 14;

// The section's panel (plain blue while closed), its title and its line: the title and line
// only when they meet tile (page units).
void DrawShopChrome(QPainter& g, const QRectF& panel, bool open, const QRectF& tile) {
    const float top = float(panel.y());
    if (open) {
        DrawCardPanel(g, panel, 14);
    } else {
        DrawGlow(g, panel, 14, 0x7F3DE9FF, 12);
        FillRoundRectGradient(g, panel, 14, {{0, 0xF20D3460}, {1, 0xF4061B36}}, 1);
        StrokeRoundedRect(g, panel, 14, Palette.Accent, 2);
    }
    if (!TileMeets(tile, QRectF(34, top + 12, 1212, 70), 4)) return;
    const Json& shop = GetContentDoc(ContentDoc::Zenith).Get("shop");
    const QString banner =
        JsonTextOr(shop.Get("banner"), open ? QStringLiteral("Zenith Shop")
                                            : QStringLiteral("Item shop \u2014 coming soon"));
    DrawHeadline(g, banner, 22, 34, top + 18, 1212, true);
    DrawTextInRect(g, JsonTextOr(shop.Get("about"), QString()), *TrebuchetFont(14, false),
                   QRectF(34, top + 58, 1212, 20), Palette.TextMuted, AlignNear, AlignNear, false);
}

// Where a picture sits in its box: centred, scaled to fit with a small border.
QRectF PictureDest(const QImage& image, const QRectF& box) {
    const float iw = float(image.width());
    const float ih = float(image.height());
    const float k = 0.96f * std::min(float(box.height()) / ih, float(box.width()) / iw);
    const QPointF c = box.center();
    return QRectF(c.x() - iw * k / 2, c.y() - ih * k / 2, iw * k, ih * k);
}

// The picture box of an open card.
QRectF CardPictureBox(const QRectF& card) {
    return QRectF(card.x() + 10, card.y() + 34, card.width() - 20, card.height() - 158);
}

// The open cards on screen that are not rendered yet draw their pictures from scaled copies of
// decoded icons; both steps are done here for all of them at once, side by side, rather than one
// card after another while the cards are drawn.
void PrepareCardPictures(const QPainter& g, const std::vector<Json>& items, float gridTop,
                         const PageBand& band) {
    std::vector<std::size_t> cards;
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QRectF card = ShopCardRect(gridTop, i, true);
        if (!(card.bottom() > band.top && card.top() < band.bottom)) continue;
        if (HasCachedGlow(g, CardKey("shop-card|", items[i], i), card, kCardMargin)) continue;
        cards.push_back(i);
        pictures.push_back(items[i].Get("picture").AsString());
    }
    PreparePicturesAhead(g, pictures, [&](const QImage& image, std::size_t k) {
        const QRectF box = CardPictureBox(ShopCardRect(gridTop, cards[k], true));
        return ScaledImageRequest{&image, PictureDest(image, box),
                                  QRectF(0, 0, image.width(), image.height())};
    });
}

}  // namespace

QRectF ShopCardRect(float gridTop, std::size_t index, bool open) {
    const GridSpec s = Grid(open);
    const std::size_t row = index / std::size_t(s.columns);
    const std::size_t column = index % std::size_t(s.columns);
    return QRectF(34 + float(column) * (s.cardWidth + s.gap),
                  gridTop + float(row) * (s.cardHeight + s.gap), s.cardWidth, s.cardHeight);
}

namespace {

// The gold glow over a picture box's banner, inside its rounded edge.
void DrawPictureGlow(QPainter& g, const QRectF& rect, float radius) {
    StateGuard guard(g);
    g.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
    const float s = 0.98f * float(std::min(rect.width(), rect.height()));
    const QPointF c = rect.center();
    g.setPen(Qt::NoPen);
    g.setBrush(PathGradientBrush(c, s / 2, s / 2, c, {{0, 0x00FFD65C}, {1, 0x3DFFD65C}}));
    g.drawEllipse(c, s / 2, s / 2);
}

// A picture box's banner and glow without a title: the same for every box of a size, so it is
// rendered once per size and place within a device pixel (a render placed there by whole pixels
// is the direct drawing's picture) and copied into each box. A recorded paint, or a painter that
// rotates, draws it directly.
void DrawPictureBackdrop(QPainter& g, const QRectF& rect, float radius) {
    const QTransform t = g.worldTransform();
    if (IsRecording() || !MovesByWholePixels(t)) {
        DrawBannerButton(g, rect, radius, QString(), 0);
        DrawPictureGlow(g, rect, radius);
        return;
    }
    const double sx = t.m11(), sy = t.m22();
    const DevicePixelPlace place = PlaceOnDevicePixel(t, rect.topLeft());
    const QPointF whole(place.whole), fraction = place.fraction;
    // The render starts on the whole device pixel and covers the box with its fraction.
    const QRectF area((whole.x() - t.dx()) / sx, (whole.y() - t.dy()) / sy,
                      std::ceil(fraction.x() + sx * rect.width()) / sx,
                      std::ceil(fraction.y() + sy * rect.height()) / sy);
    const std::string key = "picture-backdrop|" + std::to_string(rect.width()) + "x" +
                            std::to_string(rect.height()) + "|" + std::to_string(radius) + "|" +
                            std::to_string(fraction.x()) + "," + std::to_string(fraction.y());
    DrawCachedRender(g, key, area, [&](QPainter& c, const QRectF&) {
        const QRectF local(rect.x() - area.x(), rect.y() - area.y(), rect.width(), rect.height());
        DrawBannerButton(c, local, radius, QString(), 0);
        DrawPictureGlow(c, local, radius);
    });
}

}  // namespace

void DrawItemPicture(QPainter& g, const Json& entry, const QRectF& rect, float radius) {
    const QImage* image = GetIconBitmap(entry.Get("picture").AsString());
    const bool has = image && !image->isNull();
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float h = float(rect.height());
    if (has) {
        DrawPictureBackdrop(g, rect, radius);
    } else {
        DrawBannerButton(g, rect, radius, Text(entry, "title"), std::min(0.16f * h, 26.0f));
        DrawPictureGlow(g, rect, radius);
    }
    {
        StateGuard guard(g);
        g.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
        DrawSparkles(g, rect, 5, 0.11f * x + 0.05f * y, 6);
        if (has) {
            DrawImageScaledCached(g, image, PictureDest(*image, rect), 0, 0, float(image->width()),
                                  float(image->height()));
        }
    }
    StrokeRoundedRect(g, rect, radius, 0x66FFD65C, 1);
}

void DrawShopItemCard(QPainter& g, const Json& item, const QRectF& rect) {
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float w = float(rect.width());
    const float h = float(rect.height());
    // Every open card has the same glow: stroked once, then copied into each card's render.
    DrawCachedGlow(
        g, "shop-card-glow", rect,
        [](QPainter& c, const QRectF& r) { DrawGlow(c, r, 10, 0x72FFD65C, 10); }, kCardMargin);
    FillRoundRectBordered(g, rect, 10, 0xF409244E, 0xD8FFD65C, 1.5f);
    DrawKindTag(g, x + 10, y + 8, Text(item, "kindName"));
    DrawItemPicture(g, item, CardPictureBox(rect), 8);
    DrawTextInRect(g, Text(item, "title"), *TrebuchetFont(16, true),
                   QRectF(x + 12, y + h - 114, w - 24, 22), Palette.Text, AlignNear, AlignNear,
                   false);
    DrawWrappedText(g, Text(item, "about"), *TrebuchetFont(12.5f, false), x + 12, y + h - 90,
                    w - 24, Palette.TextMuted, 2);
    DrawHRule(g, x + 10, y + h - 56, w - 20, 0x4CFFD65C);
    DrawDollarPrice(g, item.Get("price").AsInteger(0), 24, x + 12, y + h - 44);
    DrawToggleButton(g, QRectF(x + w - 126, y + h - 48, 112, 36), QStringLiteral("Buy"), true);
}

void DrawStoreItemTile(QPainter& g, const Json& item, const QRectF& rect) {
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float w = float(rect.width());
    const float h = float(rect.height());
    const Json& gameItem = item.Get("gameItem");
    const std::int64_t rarity = gameItem.Get("rarity").AsInteger(0);
    const bool rare = rarity >= 4;
    if (rare) DrawGlow(g, rect, 10, 0x72FFD65C, 10);
    FillRoundRectBordered(g, rect, 10, 0xF409244E, rare ? 0xD8FFD65C : 0x993D96E6, 1.5f);
    DrawKindTag(g, x + 10, y + 8, Text(item, "kindName"));
    const QRectF box(x + 10, y + 34, w - 20, 150);
    DrawArt(g, box, 8, gameItem.Get("icon").AsString(), 88, QStringLiteral("?"));
    if (rare) {
        StateGuard guard(g);
        g.setClipRect(box, Qt::IntersectClip);
        DrawSparkles(g, box, 4, 0.13f * x + 0.07f * y, 6);
    }
    StrokeRoundedRect(g, box, 8, 0x593D96E6, 1);
    DrawTextInRect(g, Text(item, "title"), *TrebuchetFont(15, true),
                   QRectF(x + 12, y + 194, w - 24, 20), Palette.Text, AlignNear, AlignNear, false);
    const float pill = DrawRarityPill(g, x + 12, y + 219, rarity);
    const QString level = QStringLiteral("Level ") +
                          QString::number(item.Get("level").AsInteger(1)) + QLatin1Char('+');
    DrawTextInRect(g, level, *TrebuchetFont(12.5f, false),
                   QRectF(x + 12 + pill + (pill > 0 ? 8 : 0), y + 218, 160, 18), Palette.TextMuted,
                   AlignNear, AlignNear, false);
    DrawHRule(g, x + 10, y + h - 52, w - 20, 0x3F3D96E6);
    DrawToggleButton(g, QRectF(x + w - 104, y + h - 42, 92, 32), QStringLiteral("Buy"), true);
}

float PaintZenithShopSection(QPainter& g, float top, bool draw) {
    const bool open = IsShopOpen();
    const GridSpec s = Grid(open);
    const auto& items = GetContentDoc(ContentDoc::Store).Get("items").items;
    const std::size_t n = items.size();
    const std::size_t rows = (n + std::size_t(s.columns) - 1) / std::size_t(s.columns);
    const float height = n == 0 ? 120 : 98 + float(rows) * (s.cardHeight + s.gap) - s.gap + 22;
    if (!draw) return height;

    // The panel with its title and line comes from cached tiles, the head cut from the grid;
    // only the tiles and the cards on screen are drawn.
    const QRectF panel(12, top, 1256, height);
    const PageBand band = VisiblePageBand;
    DrawSectionTiles(
        g,
        std::string(open ? "shop-chrome|open|" : "shop-chrome|closed|") + std::to_string(long(top)),
        panel, kChromeMargin, {top + 90},
        [&](QPainter& c, const QRectF& tile) { DrawShopChrome(c, panel, open, tile); });

    const float gridTop = top + 98;
    if (open) PrepareCardPictures(g, items, gridTop, band);
    std::vector<CachedRender> cards;  // the open cards on screen, rendered side by side
    for (std::size_t i = 0; i < n; ++i) {
        const Json& item = items[i];
        const QRectF card = ShopCardRect(gridTop, i, open);
        const std::string id = item.Get("id").AsString();
        if (open) {
            AddHitRegion(QRectF(card.right() - 126, card.bottom() - 48, 112, 36),
                         [id] { return BuyShopItem(id); });
            AddHitRegion(card, OpenItemOverlay(id));
        }
        if (!(card.bottom() > band.top && card.top() < band.bottom)) continue;
        if (open) {
            cards.push_back({CardKey("shop-card|", item, i), card,
                             [&item, card](QPainter& c, const QRectF& r) {
                                 // Drawn at its page place, so its sparkles follow the card.
                                 c.translate(r.x() - card.x(), r.y() - card.y());
                                 DrawShopItemCard(c, item, card);
                             },
                             kCardMargin});
        } else {
            const std::string key = CardKey("grey-card|", item, i) + "|" + ContentCacheKey();
            const QImage* tile = GetCachedRender(
                g, key, card,
                [&item, card](QPainter& c, const QRectF&) {
                    c.translate(-card.x(), -card.y());
                    DrawStoreItemTile(c, item, card);
                },
                ClosedTileMatrix());
            DrawImagePixelAligned(g, tile, card.topLeft());
        }
    }
    DrawCachedRenders(g, cards);
    return height;
}

Action BuyShopItem(const std::string& itemId) {
    const Json* item = FindStoreItem(itemId);
    if (!item || !IsShopOpen()) return Action::None;
    const Action action = SetPendingLink(item->Get("checkoutUrl").AsString(), Action::CheckoutItem);
    if (action == Action::CheckoutItem) SetPendingCheckoutItem(itemId);
    return action;
}

}  // namespace lodestar
