// The DLC showcase through what a frame records and registers: the back link, the store item
// that names it, person icons, section heights and the tabs' scroll targets, the "Getting
// there" box and the loot rows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pages/home/place_card.h"
#include "tests/pages/home/dlc_content_fixture.h"
#include "tests/support/pixel_difference.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

using namespace lodestar;
using twtest::FindRecords;
using twtest::FindWidget;

// Checks the showcase view of the DLC page by swapping in small content documents, recording a
// frame and reading back its paint records, hit regions, page height and scroll. Set-up selects
// the page and the showcase id, and the replacement documents keep that same id so that the page
// still finds them. Heights and scroll limits are settled by painting, so each content or scroll
// change is followed by a frame before anything is compared. Expected positions are mostly sums of
// the page's fixed spacings, which makes a layout change show up here as a changed number.
class ShowcasePageTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        SetPage(PageId::Dlc);
        DlcShowcaseId = "emberreach";
    }
    // The page y of every place's divider, top to bottom.
    static std::vector<float> PlaceDividers(const PaintRecording& rec) {
        std::vector<float> ys;
        for (const PaintRecord& r : rec.Find(PaintOp::Fill, "HRule")) {
            // Position and width pick out the full-width rules, and the limit of 470 leaves out
            // those above the sections. The loot section's rule matches too, so a page with four
            // places and loot yields five.
            if (r.rect.x() == 14 && r.rect.width() == 1252 && r.rect.y() > 470) {
                ys.push_back(float(r.rect.y()));
            }
        }
        return ys;
    }
    static float Height() { return PageContentHeight(PageId::Dlc); }
};

// The fields are raw JSON members without a leading comma, pasted in unescaped after the fixed
// ones. An empty string adds nothing, leaving a showcase with only id, title and about.
std::string Showcase(const std::string& fields) {
    return R"({"id": "emberreach", "title": "Doc title", "about": "Short.")" +
           (fields.empty() ? std::string() : ", " + fields) + "}";
}

TEST_F(ShowcasePageTest, BackLinkShowsTheListAndKeepsTheScroll) {
    twtest::RecordFrame();
    PageScroll(PageId::Dlc) = 500;
    twtest::RecordFrame();
    const PaintRecord* back = nullptr;
    const PaintRecording rec = twtest::RecordFrame();
    back = FindWidget(rec, "PillButton", QString::fromUtf8("‹ All DLC"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rect.topLeft(), QPointF(12, 72));
    EXPECT_EQ(back->rect.height(), 24);
    HitRegion* region = twtest::PageRegionAt(back->rect);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->onClick(), Action::Repaint);
    EXPECT_EQ(DlcShowcaseId, "");
    EXPECT_EQ(PageScroll(PageId::Dlc), 500);
    twtest::RecordFrame();
    // The list must be tall enough for the old scroll to survive: 1363.75 less the 820 in view
    // allows 543.75, so 500 is not pulled back.
    EXPECT_EQ(Height(), 1363.75f);
    EXPECT_EQ(PageScroll(PageId::Dlc), 500);
}

// When several items name the showcase, the last one supplies the title, the price and the id that
// opens. The price is in cents, so 1234 reads $12.34. An owned item still gives the headline but
// no button, and with no matching item the document's own title is used.
TEST_F(ShowcasePageTest, TheLastStoreItemNamingTheShowcaseTitlesAndPricesIt) {
    struct Case {
        const char* items;
        const char* headline;
        const char* button;  // nullptr: none
        const char* overlayId;
    };
    const Case cases[] = {
        {R"([{"id": "a", "showcase": "emberreach", "title": "First", "price": 100},
             {"id": "b", "showcase": "emberreach", "title": "Second", "price": 1234},
             {"id": "c", "showcase": "other", "title": "Third", "price": 5}])",
         "SECOND", "Get it · $12.34", "b"},
        {R"([{"id": "a", "showcase": "emberreach", "title": "Owned", "owned": true}])", "OWNED",
         nullptr, nullptr},
        {R"([{"id": "c", "showcase": "other", "title": "Third"}])", "DOC TITLE", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        twtest::ReplaceDocs({{ContentDoc::Store, std::string(R"({"items": )") + c.items + "}"},
                             {ContentDoc::Showcase, Showcase("")}});
        const PaintRecording rec = twtest::RecordFrame();
        const PaintRecord* headline = rec.FindText(c.headline);
        ASSERT_NE(headline, nullptr) << rec.Texts().join("|").toStdString();
        // The back link is a PillButton as well, at x 12, so the x of 38 singles out the buy
        // button.
        const auto buttons = FindRecords(rec, PaintOp::Widget, "PillButton",
                                         [](const PaintRecord& r) { return r.rect.x() == 38; });
        if (!c.button) {
            EXPECT_TRUE(buttons.empty());
            // Cases without a button have a null overlayId, which must not reach the string
            // comparison below.
            continue;
        }
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].text, QString::fromUtf8(c.button));
        HitRegion* region = twtest::PageRegionAt(buttons[0].rect);
        ASSERT_NE(region, nullptr);
        region->onClick();
        EXPECT_EQ(ItemOverlayId, c.overlayId);
        EXPECT_EQ(DlcShowcaseId, "emberreach");
        // The overlay id is global, so it is cleared to keep the next case's frame free of an open
        // item.
        ItemOverlayId.clear();
    }
}

TEST_F(ShowcasePageTest, TabsScrollToTheirSectionsAsFarAsThePageGoes) {
    const PaintRecording rec = twtest::RecordFrame();
    const std::vector<float> dividers = PlaceDividers(rec);
    const auto tabs = rec.Find(PaintOp::Widget, "Tab");
    ASSERT_EQ(tabs.size(), 4u);
    ASSERT_EQ(dividers.size(), 5u);  // four places and the loot
    EXPECT_EQ(tabs[0].text, "Cinder Gate");
    EXPECT_NE(rec.FindText("Levels 30–33"), nullptr);
    // The furthest scroll is the page height less the 820 that is visible.
    const float end = Height() - 820;
    bool clamped = false;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(i);
        // The previous round's click moved the page, and painting registers the regions anew, so
        // the tab is looked up again after each frame. Regions keep page coordinates, which is why
        // y is still 414 on a scrolled page.
        twtest::RecordFrame();
        HitRegion* tab = nullptr;
        for (HitRegion& r : HitLayerOf(Layer::Page)) {
            if (r.rect.x() == tabs[i].rect.x() && r.rect.y() == 414) tab = &r;
        }
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->onClick(), Action::Repaint);
        // The section's rule should come to rest 70 below the top of the page area: a divider at
        // 532 gives a scroll of 462. The click stores this target as it is, and the next frame
        // limits it to the end of the page.
        const float target = dividers[i] - 70;
        EXPECT_EQ(PageScroll(PageId::Dlc), target);
        twtest::RecordFrame();
        EXPECT_EQ(PageScroll(PageId::Dlc), std::min(target, end));
        clamped = clamped || target > end;
    }
    // The last place cannot come up under the top bar: the page ends first.
    EXPECT_TRUE(clamped);
    EXPECT_EQ(DlcShowcaseId, "emberreach");
}

TEST_F(ShowcasePageTest, SectionsStartBelowTheTallerOfDescriptionAndTravelNotes) {
    std::string travel;
    for (int i = 0; i < 8; ++i) travel += std::string(i ? "," : "") + "\"Go east, then north.\"";
    // Eight strings and the number 12 make nine lines. The number must be listed as text rather
    // than dropped, so the box has to be taller than 34 + 9 * 15 = 169.
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("travel": [)" + travel + R"(, 12],
            "places": [{"name": "Only"}])")}});
    PaintRecording rec = twtest::RecordFrame();
    auto box = FindRecords(rec, PaintOp::Stroke, "RoundRect", [](const PaintRecord& r) {
        // The float suffix matters: the recorded x is a float widened to double, and it would not
        // equal the double 763.36.
        return r.rect.x() == 763.36f && r.rect.y() == 476;
    });
    ASSERT_EQ(box.size(), 1u);
    EXPECT_NE(rec.FindText(QString::fromUtf8("•  12")), nullptr);
    const float travelH = float(box[0].rect.height());
    EXPECT_GT(travelH, 34 + 9 * 15);
    ASSERT_EQ(PlaceDividers(rec).size(), 1u);
    // The box starts at 476, so this puts the divider 22 below its bottom edge.
    EXPECT_EQ(PlaceDividers(rec)[0], travelH + 40 + 458);

    // No travel: a box with its title only; the description decides.
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("places": [{"name": "Only"}])")}});
    rec = twtest::RecordFrame();
    box = FindRecords(rec, PaintOp::Stroke, "RoundRect", [](const PaintRecord& r) {
        return r.rect.x() == 763.36f && r.rect.y() == 476;
    });
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].rect.height(), 34);
    EXPECT_EQ(PlaceDividers(rec)[0], 34 + 40 + 458);
    const PaintRecord* plate = FindWidget(rec, "BannerButton", "Only");
    ASSERT_NE(plate, nullptr);
    // The divider is at 532 and the plate 20 below it. Its height is 470 * 9 / 16 = 264.375.
    EXPECT_EQ(plate->rect, QRectF(36, 34 + 40 + 458 + 20, 470, 264.375));
}

TEST_F(ShowcasePageTest, PlaceAndLootHeightsMakeThePage) {
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase("")}});
    twtest::RecordFrame();
    const float bare = Height();
    // This is the page with no places or loot: sections would start at 106 + 34 + 40 + 352 = 532,
    // and 16 closes the page. The checks below subtract it to get the height of one section.
    EXPECT_EQ(bare, 106 + (34 + 40 + 352) + 16);

    // A card shorter than its name plate takes the plate's height.
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("places": [{"name": "Short"}])")}});
    twtest::RecordFrame();
    EXPECT_EQ(Height() - bare, 264.375f + 40);

    // A longer card takes its own height.
    const std::string tall = R"({"name": "Tall", "about": ")" + std::string(2000, 'x') +
                             R"( end", "missions": 3, "services": [{"name": "Anvil"}]})";
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("places": [)" + tall + "]")}});
    twtest::RecordFrame();
    Json place;
    ASSERT_TRUE(ParseContentJson(tall, place));
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    PlaceCardContext context{g, {}};
    // Draws the same JSON at the width the page gives a card, only for the height it returns; the
    // tiny image is thrown away. The check that follows makes sure the card, not the plate,
    // decides the section's height.
    const float card = DrawPlaceCard(context, place, 530, 0, 714, false);
    ASSERT_GT(card, 264.375f);
    EXPECT_EQ(Height() - bare, card + 40);

    struct Loot {
        int entries;
        int rows;
    };
    // Tiles go three to a row and a started row counts in full, so 4 entries take 2 rows and 7
    // take 3. Seven entries therefore add 3 * 74 + 70 = 292.
    for (const Loot& l : {Loot{1, 1}, Loot{3, 1}, Loot{4, 2}, Loot{7, 3}}) {
        SCOPED_TRACE(l.entries);
        std::string loot;
        for (int i = 0; i < l.entries; ++i) {
            loot += std::string(i ? "," : "") + R"({"name": "Loot )" + std::to_string(i) +
                    R"(", "about": "Found somewhere.", "icon": "eco_hat_62"})";
        }
        twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("loot": [)" + loot + "]")}});
        const PaintRecording rec = twtest::RecordFrame();
        EXPECT_EQ(Height() - bare, l.rows * 74 + 70);
        const auto tiles = FindRecords(rec, PaintOp::Stroke, "RoundRect", [](const PaintRecord& r) {
            return r.rect.width() == 396 && r.rect.height() == 64;
        });
        ASSERT_EQ(int(tiles.size()), l.entries);
        const float top = float(tiles[0].rect.y());
        for (int i = 0; i < l.entries; ++i) {
            // Entry 4 falls in column 1 of row 1, so x is 36 + 406 = 442 and y is 74 below the
            // first tile. Tiles of 396 by 64 leave gaps of 10 both ways.
            EXPECT_EQ(tiles[i].rect.x(), 36 + 406 * (i % 3));
            EXPECT_EQ(tiles[i].rect.y(), top + 74 * (i / 3));
        }
        EXPECT_NE(rec.FindText("O.R.B.S AND LOOT"), nullptr);
        EXPECT_NE(rec.FindText("Loot 0"), nullptr);
    }
}

TEST_F(ShowcasePageTest, ALaterPersonOfTheSameNameGivesTheIcon) {
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"(
        "people": [{"name": "Sol", "icon": "no_such_icon"}, {"name": "Sol", "icon": "person_vesna"}],
        "places": [{"name": "Gate", "people": [{"name": "Sol"}, {"name": "Stranger"}]},
                   {"name": "Hall", "people": [{"name": "Sol"}]}])")}});
    const PaintRecording rec = twtest::RecordFrame();
    const auto icons = FindRecords(rec, PaintOp::Widget, "Icon",
                                   [](const PaintRecord& r) { return r.rect.width() == 20; });
    // People inside a place carry just a name, and the icon is looked up in the showcase's own
    // list. Sol appears in two places and gives two icons; Stranger is not in that list, so it
    // gets a chip without one.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].text, "person_vesna");
    EXPECT_EQ(icons[1].text, "person_vesna");
    EXPECT_EQ(FindRecords(rec, PaintOp::Widget, "RewardChip",
                          [](const PaintRecord& r) { return r.text == "Stranger"; })
                  .size(),
              1u);
}

TEST_F(ShowcasePageTest, BuiltInShowcaseHeaderTotalsAndKicker) {
    const PaintRecording rec = twtest::RecordFrame();
    ASSERT_NE(rec.FindText(QString::fromUtf8("DLC · LEVELS 30–45")), nullptr);
    EXPECT_EQ(rec.FindText(QString::fromUtf8("DLC · LEVELS 30–45"))->rect.topLeft(),
              QPointF(38, 134));
    for (const char* value : {"4", "38", "10", "9"}) {
        EXPECT_NE(FindWidget(rec, "StatTile", value), nullptr) << value;
    }
    EXPECT_NE(rec.FindText("kinds of enemies"), nullptr);
    EXPECT_NE(FindWidget(rec, "PillButton", QString::fromUtf8("Get it · $24.99")), nullptr);
    EXPECT_EQ(rec.Find(PaintOp::Widget, "BannerButton").size(), 4u);
    EXPECT_NE(rec.FindText("GETTING THERE"), nullptr);
    // A kicker without two levels keeps only its start.
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase(R"("totals": {"levels": [30]})")}});
    // The found record belongs to the temporary recording, so the pointer is good only within this
    // statement.
    EXPECT_NE(twtest::RecordFrame().FindText(QString::fromUtf8("DLC · ")), nullptr);
}

// Unrecorded paints come from the page's picture: same regions, and a refreshed showcase
// shows at once.
TEST_F(ShowcasePageTest, KeptPictureRegistersTheSameRegionsAndFollowsTheContent) {
    // The recorded frame is drawn directly and gives the reference regions. The two plain paints
    // after it must register the same ones, whether the picture is being made or reused.
    twtest::RecordFrame();
    const std::vector<QRectF> drawn = twtest::PageRegionRects();
    ASSERT_EQ(drawn.size(), 1u + 1u + 4u);  // back, "Get it", four tabs
    twtest::PaintFrame();
    twtest::PaintFrame();
    EXPECT_EQ(twtest::PageRegionRects(), drawn);

    // Scrolled past what the picture held: drawn anew, the same as a paint without it (at a
    // whole-pixel offset: a picture is blitted at whole device pixels).
    PageScroll(PageId::Dlc) = std::floor(Height() - 820);
    const QImage kept = twtest::PaintFrame();
    EXPECT_EQ(twtest::PageRegionRects(), drawn);
    QImage direct;
    {
        ScopedPaintRecording recording;
        direct = twtest::PaintFrame();
    }
    // Equal sizes are required before the loop, which reads both images by the first one's width
    // and height.
    ASSERT_EQ(kept.size(), direct.size());
    int differing = 0;
    for (int y = 0; y < kept.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
        for (int x = 0; x < kept.width(); ++x) {
            if (twtest::ChannelDifference(a[x], b[x]) > 40) ++differing;
        }
    }
    // Small differences at edges are tolerated: only channels more than 40 apart count, and fewer
    // than one pixel in 200 may differ so. For a frame of 1280 by 880 that is fewer than 5632
    // pixels.
    EXPECT_LT(differing, kept.width() * kept.height() / 200);

    PageScroll(PageId::Dlc) = 0;
    const float height = Height();
    twtest::ReplaceDocs({{ContentDoc::Showcase, Showcase("")}});
    twtest::PaintFrame();
    EXPECT_LT(Height(), height);
    // The bare showcase has no places and so no tabs, which leaves the back link and the buy
    // button. Old tab regions surviving here would mean the kept picture was not renewed.
    EXPECT_EQ(HitLayerOf(Layer::Page).size(), 2u);
}

}  // namespace
