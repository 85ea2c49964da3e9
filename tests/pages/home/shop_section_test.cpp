// The Zenith shop and the shop item detail: grids open and closed, regions, grey tiles that
// follow the content, the Buy rules and the detail's regions.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pages/home/shop_item_detail.h"
#include "pages/home/zenith_shop.h"
#include "tests/pages/home/zenith_test_support.h"
#include "tests/support/pixel_difference.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/icon_images.h"
#include "window/dropdown.h"
#include "window/toolkit/paint_recorder.h"

namespace lodestar {
namespace {

using twtest::Member;
using twtest::ParsedJson;

// Drives the shop grid and the item detail through edited content documents and checks what a
// painted frame leaves behind: recorded paint calls, hit regions, layout numbers and the pending
// checkout link. A test edits the store or page document, paints so that the layout and regions
// match the edit, and only then reads them or clicks. ItemOverlayId holds the item whose detail is
// open, so tests set it to open the detail and read it to see what a click or paint did.
class ShopSection : public twtest::ZenithTest {
  protected:
    // Cuts the list from its end, so the first n items keep their order. A count above the present
    // one would append blank items.
    void UseItems(int n) {
        EditStore([n](Json& s) { Member(s, "items").items.resize(std::size_t(n)); });
    }
    void SetShopOpen(bool open) {
        EditZenith([open](Json& z) {
            Member(Member(z, "shop"), "open") = ParsedJson(open ? "true" : "false");
        });
    }
    // The anchor is only a request, and a frame has to be painted to act on it. Tests that read
    // texts then record another frame, with the shop in view.
    void ScrollToShop() {
        PendingScrollAnchor = "shop";
        twtest::PaintFrame();
    }
    // Returns copies in registration order, so a later paint cannot change them under the caller.
    // It compares against shopTop, so a frame must have been painted since the last edit.
    std::vector<HitRegion> ShopRegions() {
        std::vector<HitRegion> out;
        for (const HitRegion& r : HitLayerOf(Layer::Page)) {
            if (r.rect.y() >= ZenithLayout.shopTop) out.push_back(r);
        }
        return out;
    }
};

// Heights run from the shop's top. Seven open items make rows of three: 98 down to the grid, 2 *
// 390 for two rows, 372 for the last card and 22 below give 1272. Closed tiles go four to a row:
// 98 + 314 + 300 + 22 = 734.
TEST_F(ShopSection, GridsOpenAndClosed) {
    struct Case {
        int items;
        bool open;
        float height;
        QRectF lastCard;  // relative to the grid top
    };
    const Case cases[] = {
        {7, true, 1272, QRectF(34, 2 * 390, 392, 372)},
        {7, false, 734, QRectF(34 + 2 * 306.5, 314, 292.5, 300)},
        {0, true, 120, QRectF()},
        {0, false, 120, QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, open " << c.open);
        UseItems(c.items);
        SetShopOpen(c.open);
        ScrollToShop();
        PaintRecorded();
        const float top = ZenithLayout.shopTop;
        EXPECT_FLOAT_EQ(PageContentHeight(PageId::Zenith), top + c.height + 16);
        const std::vector<HitRegion> regions = ShopRegions();
        // A closed or empty shop must register nothing to click, even though closed tiles still
        // draw a Buy.
        if (!c.open || c.items == 0) {
            EXPECT_TRUE(regions.empty());
            if (c.items) {
                EXPECT_EQ(Recorded().Find(PaintOp::Widget, QStringLiteral("ToggleButton")).size(),
                          std::size_t(c.items))
                    << "every tile drawn with its grey Buy";
            }
            continue;
        }
        // Each open item registers its Buy and then its card, so seven items give 14 regions and
        // the last two belong to the last card. With that card's right edge at 426, its Buy starts
        // at 300 and ends at 412, 14 short of the edge and 12 above the bottom. The assertion
        // stops the test before a short list is indexed.
        ASSERT_EQ(regions.size(), std::size_t(2 * c.items));
        const QRectF last = c.lastCard.translated(0, top + 98);
        EXPECT_TRUE(twtest::SameRect(regions.back().rect, last));
        EXPECT_TRUE(twtest::SameRect(regions[regions.size() - 2].rect,
                                     QRectF(last.right() - 126, last.bottom() - 48, 112, 36)));
    }
}

TEST_F(ShopSection, ClosedShopTitleDefault) {
    EditZenith([](Json& z) {
        Json& shop = Member(z, "shop");
        Member(shop, "open") = ParsedJson("false");
        Member(shop, "banner") = Json{};
    });
    ScrollToShop();
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("ITEM SHOP \u2014 COMING SOON")), nullptr);
}

TEST_F(ShopSection, BuyBeforeTheCard) {
    ScrollToShop();
    // Buy lies inside the card and wins the click because it is registered first. It spans 126 to
    // 14 left of the right edge and 48 to 12 above the bottom, so a click 100 and 30 in hits it.
    // The later click near the top left corner meets only the card.
    const QRectF first = ShopCardRect(ZenithLayout.shopTop + 98, 0, true);
    EXPECT_EQ(ClickPage(float(first.right()) - 100, float(first.bottom()) - 30),
              Action::CheckoutItem);
    EXPECT_EQ(PendingLinkUrl(), QStringLiteral("https://tamblewick.example/zenith/shop/checkout/"
                                               "?item=lantern-glider&launcher=1"));
    EXPECT_TRUE(ItemOverlayId.empty());
    EXPECT_EQ(ClickPage(float(first.x()) + 50, float(first.y()) + 50), Action::Repaint);
    EXPECT_EQ(ItemOverlayId, "lantern-glider");
}

TEST_F(ShopSection, BuyRefusals) {
    twtest::PaintFrame();
    EXPECT_EQ(BuyShopItem("ember-crown"), Action::CheckoutItem);
    EXPECT_EQ(BuyShopItem("no-such-item"), Action::None);
    EditStore([](Json& s) {
        Member(Member(s, "items").items[0], "checkoutUrl") = ParsedJson("\"file:///etc/passwd\"");
    });
    twtest::PaintFrame();
    EXPECT_EQ(BuyShopItem("lantern-glider"), Action::None);
    // The link is still the one from the first, accepted purchase: a refused buy must leave the
    // pending link as it was.
    EXPECT_EQ(PendingLinkUrl(), QStringLiteral("https://tamblewick.example/zenith/shop/checkout/"
                                               "?item=ember-crown&launcher=1"));
    SetShopOpen(false);
    twtest::PaintFrame();
    EXPECT_EQ(BuyShopItem("ember-crown"), Action::None);
}

// Grey tiles follow the content they show, and tiles or cards of items sharing an id (or
// having none) are drawn apart.
TEST_F(ShopSection, TilesAndCardsAreKeyedByWhatTheyShow) {
    SetShopOpen(false);
    ScrollToShop();
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("Lantern Glider")), nullptr);
    EditStore([](Json& s) {
        Member(Member(s, "items").items[0], "title") = ParsedJson("\"Lantern Glider Mk II\"");
    });
    // The old recording has to end before the new one begins. Assigning directly would construct
    // the second while the first was still alive. The fresh one also holds no text from the
    // earlier frame.
    recording.reset();
    recording = std::make_unique<ScopedPaintRecording>();
    twtest::PaintFrame();  // caches kept: only a changed key draws the new title
    EXPECT_NE(Recorded().FindText(QStringLiteral("Lantern Glider Mk II")), nullptr);

    SetShopOpen(true);
    EditStore([](Json& s) {
        auto& items = Member(s, "items").items;
        items.resize(4);
        Member(items[1], "id") = ParsedJson("\"lantern-glider\"");
        Member(items[1], "title") = ParsedJson("\"Twin\"");
        Member(items[2], "id") = Json{};
        Member(items[3], "id") = Json{};
        Member(items[3], "title") = ParsedJson("\"Other keyless\"");
    });
    ScrollToShop();
    PaintRecorded();
    for (const char* title : {"Lantern Glider Mk II", "Twin", "Other keyless"}) {
        EXPECT_NE(Recorded().FindText(QString::fromUtf8(title)), nullptr) << title;
    }
    // A render per card, and the glow they share stroked once.
    std::size_t cards = 0, glows = 0;
    for (const std::string& key : RenderCacheKeys()) {
        // rfind with position 0 is a prefix test, and its result adds 0 or 1. The closing bar in
        // the prefix keeps the glow keys out of the card count.
        cards += key.rfind("shop-card|", 0) == 0;
        glows += key.rfind("shop-card-glow|", 0) == 0;
    }
    EXPECT_EQ(cards, 4u);
    EXPECT_EQ(glows, 1u);
    // Look-ups stay first-match: the twin's card opens the first item of that id.
    const QRectF twin = ShopCardRect(ZenithLayout.shopTop + 98, 1, true);
    ClickPage(float(twin.x()) + 40, float(twin.y()) + 40);
    EXPECT_EQ(FindStoreItem(ItemOverlayId)->Get("title").AsString(), "Lantern Glider Mk II");
}

TEST_F(ShopSection, ItemDetailRegionsAndBuyWhileClosed) {
    ItemOverlayId = "moth-wings";
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("US dollars")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral("Once per account")), nullptr);
    const auto& modal = HitLayerOf(Layer::Modal);
    ASSERT_EQ(modal.size(), 4u);
    // Regions are listed in the order they are tried: the close button, Buy, the panel, then
    // everything below the top 60 pixels. The panel contains the first two, so it has to follow
    // them. It also swallows clicks such as (500, 400), which would otherwise reach the region
    // behind it.
    const QRectF order[] = {QRectF(1018, 213, 30, 30), QRectF(886, 570, 150, 40),
                            QRectF(210, 190, 860, 500), QRectF(0, 60, 1280, 820)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(twtest::SameRect(modal[std::size_t(i)].rect, order[i]));
    EXPECT_EQ(HitTestClick(900, 580), Action::CheckoutItem);
    EXPECT_EQ(HitTestClick(500, 400), Action::None);
    EXPECT_EQ(ItemOverlayId, "moth-wings");

    SetShopOpen(false);
    PaintRecorded();
    EXPECT_NE(Recorded().FindWidget(QStringLiteral("ToggleButton")), nullptr) << "Buy still drawn";
    EXPECT_EQ(HitTestClick(900, 580), Action::None);
    EXPECT_EQ(HitTestClick(1020, 215), Action::Repaint);
    EXPECT_TRUE(ItemOverlayId.empty());
}

// The sku counts by presence, not by truth: a missing or null one hides the detail, while an empty
// string or false still shows it.
TEST_F(ShopSection, SkuDecidesWhetherTheDetailShows) {
    struct Case {
        const char* sku;  // nullptr: no member
        bool detail;
    };
    const Case cases[] = {
        {nullptr, false}, {"null", false}, {"\"\"", true}, {"false", true}, {"\"TW-X\"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sku ? c.sku : "missing");
        EditStore([&](Json& s) {
            Json& item = Member(s, "items").items[0];
            // Edits carry over from case to case, so the old member goes first. Otherwise the
            // missing case would still see the built-in sku.
            std::erase_if(item.members, [](const JsonMember& m) { return m.key == "sku"; });
            if (c.sku) Member(item, "sku") = ParsedJson(c.sku);
        });
        ItemOverlayId = "lantern-glider";
        PaintRecorded();
        // Without a checkout the item detail overlay shows its own store card, which has a
        // price as well: the detail is told apart by its purchase limit line.
        const bool detail = Recorded().FindText(QStringLiteral("Once per account")) ||
                            Recorded().FindText(QStringLiteral("As many as you like"));
        EXPECT_EQ(detail, c.detail);
    }
    ItemOverlayId = "nothing-like-it";
    twtest::PaintFrame();
    EXPECT_TRUE(ItemOverlayId.empty()) << "an unknown id closes the overlay";
}

// Unlike the sku, this field is judged by its value: 0 and an empty string mean no limit, while 1
// and any filled string here mean one purchase.
TEST_F(ShopSection, OnceCountsByTruthiness) {
    struct Case {
        const char* once;
        const char* shown;
    };
    const Case cases[] = {{"1", "Once per account"},
                          {"\"yes\"", "Once per account"},
                          {"0", "As many as you like"},
                          {"\"\"", "As many as you like"}};
    for (const Case& c : cases) {
        EditStore(
            [&](Json& s) { Member(Member(s, "items").items[0], "once") = ParsedJson(c.once); });
        ItemOverlayId = "lantern-glider";
        PaintRecorded();
        EXPECT_NE(Recorded().FindText(QString::fromUtf8(c.shown)), nullptr) << c.once;
    }
}

// A picture box's banner and glow come from one render per size and place within a device
// pixel: at whole and fractional places and at three scales, the box looks as it does drawn
// directly (as a recorded paint draws it).
TEST_F(ShopSection, PictureBoxesFromTheirRenderLookDrawnDirectly) {
    const Json* item = nullptr;
    // There is no break, so the last item with a loaded picture is used. The pointer leads into
    // the store document, which must not be edited while it is in use.
    for (const Json& e : GetContentDoc(ContentDoc::Store).Get("items").items) {
        const QImage* picture = GetIconBitmap(e.Get("picture").AsString());
        if (picture && !picture->isNull()) item = &e;
    }
    ASSERT_NE(item, nullptr) << "a built-in item with a picture";
    // The scale decides where a place falls on the device: x 12.25 at scale 2 lands on 24.5, and
    // 11.6 at 1.25 on 14.5, both half a pixel off.
    const struct {
        QPointF at;
        double scale;
    } cases[] = {{{12, 10}, 1}, {{12.4, 10.7}, 1}, {{12.25, 10.5}, 2}, {{11.6, 9.3}, 1.25}};
    for (const auto& c : cases) {
        const int w = int(260 * c.scale), h = int(220 * c.scale);
        const QRectF box(c.at, QSizeF(232, 190));
        QImage cached(w, h, QImage::Format_ARGB32_Premultiplied), direct = cached;
        auto paint = [&](QImage& image) {
            image.fill(0xFF0A1A30);
            QPainter g(&image);
            g.setRenderHint(QPainter::Antialiasing, true);
            g.setRenderHint(QPainter::SmoothPixmapTransform, true);
            g.scale(c.scale, c.scale);
            DrawItemPicture(g, *item, box, 8);
        };
        paint(cached);
        paint(cached);  // the second paint finds the render the first one made
        {
            // The braces end the recording before the next case, whose first two paints must run
            // unrecorded to go through the render.
            ScopedPaintRecording recording;
            paint(direct);
        }
        int differing = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                differing += twtest::ChannelDifference(cached.pixel(x, y), direct.pixel(x, y)) > 2;
            }
        }
        EXPECT_EQ(differing, 0) << c.at.x() << "," << c.at.y() << " scale " << c.scale;
    }
}

}  // namespace
}  // namespace lodestar
