// The DLC list through what a frame records and registers: height by pack count, the header
// totals, kickers and buttons with and without a showcase, the places and people flows, the
// hand-over to the showcase and the ids that name no showcase any more.
#include <gtest/gtest.h>

#include <string>

#include "tests/pages/home/dlc_content_fixture.h"
#include "window/content/content_accessors.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/fonts.h"

namespace {

using namespace lodestar;
using twtest::FindRecords;
using twtest::FindWidget;

class DlcPageTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        SetPage(PageId::Dlc);
    }
    // The pill buttons of the pack card at index, left to right.
    static std::vector<PaintRecord> CardButtons(const PaintRecording& rec, int index) {
        // The card at index 1 spans 705.25 to 1026.5. Buttons lie strictly inside their card, so
        // no button is counted for two cards.
        const float top = 384 + 321.25f * float(index);
        return FindRecords(rec, PaintOp::Widget, "PillButton", [top](const PaintRecord& r) {
            return r.rect.y() > top && r.rect.y() < top + 321.25f;
        });
    }
};

// Names the built-in showcase, so the kicker takes its level range, places and missions from there
// and not from the level given here.
const char* kEmberPack = R"({"id": "dlc-emberreach", "title": "Emberreach", "about": "Warm.",
    "price": 2400, "level": 30, "showcase": "emberreach"})";

TEST_F(DlcPageTest, HeightHeaderAndKickersByPackCount) {
    struct Case {
        std::string packs;
        float height;
        const char* headerKicker;
        const char* packsLabel;
        std::vector<const char*> kickers;
    };
    // The height is 400 + 321.25 for each pack: 721.25 for one and 1363.75 for three. These are
    // multiples of a quarter, which a float holds exactly, so they can be compared with plain
    // equality.
    const Case cases[] = {
        {"[]", 400, "DLC · 0 PACKS", "packs", {}},
        {std::string("[") + kEmberPack + "]",
         721.25f,
         "DLC · 1 PACK",
         "pack",
         {"DLC · LEVELS 30–45 · 4 PLACES · 38 MISSIONS"}},
        // Another pack's showcase, or none: the pack's own level.
        {std::string("[") + kEmberPack +
             R"(, {"title": "Marsh", "level": 12, "showcase": "clockwork"}, {"title": "Orchard"}])",
         1363.75f,
         "DLC · 3 PACKS",
         "packs",
         {"DLC · LEVELS 30–45 · 4 PLACES · 38 MISSIONS", "DLC · LEVEL 12+", "DLC · LEVEL 0+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packs);
        twtest::ReplaceDocs({{ContentDoc::Dlc, R"({"packs": )" + c.packs + "}"}});
        const PaintRecording rec = twtest::RecordFrame();
        EXPECT_EQ(PageContentHeight(PageId::Dlc), c.height);
        const PaintRecord* panel = rec.FindWidget("PagePanel");
        ASSERT_NE(panel, nullptr);
        // The panel starts at 72 and ends 16 above the page's end. With no packs that is 72 + 312
        // = 384, just where the first card would start.
        EXPECT_EQ(panel->rect, QRectF(12, 72, 1256, c.height - 88));
        ASSERT_NE(rec.FindText(QString::fromUtf8(c.headerKicker)), nullptr);
        EXPECT_EQ(rec.FindText(QString::fromUtf8(c.headerKicker))->rect.topLeft(),
                  QPointF(38, 104));
        EXPECT_NE(rec.FindText(c.packsLabel), nullptr);
        for (std::size_t i = 0; i < c.kickers.size(); ++i) {
            const PaintRecord* kicker = rec.FindText(QString::fromUtf8(c.kickers[i]));
            ASSERT_NE(kicker, nullptr) << c.kickers[i];
            EXPECT_EQ(kicker->rect.topLeft(), QPointF(560, 406 + 321.25 * double(i)));
        }
        // One full-width rule belongs to each card; the limit at 384 keeps rules in the header out
        // of the count.
        const auto dividers = FindRecords(rec, PaintOp::Fill, "HRule", [](const PaintRecord& r) {
            return r.rect.x() == 14 && r.rect.width() == 1252 && r.rect.y() >= 384;
        });
        EXPECT_EQ(dividers.size(), c.kickers.size());
    }
}

TEST_F(DlcPageTest, ButtonsOfThePacksAndWhatTheirClicksDo) {
    // The built-in list: Emberreach with its showcase, Hollowmere owned without one, Clockwork
    // naming a showcase the launcher does not have and no Store item.
    ASSERT_EQ(FindStoreItem("dlc-clockwork"), nullptr);
    // The scroll offset does not shift the recorded rectangles or the regions: both stay in page
    // coordinates, so the card positions hold unchanged. It also makes the return to 0 below a
    // real change.
    PageScroll(PageId::Dlc) = 300;
    const PaintRecording rec = twtest::RecordFrame();
    const auto ember = CardButtons(rec, 0);
    ASSERT_EQ(ember.size(), 2u);
    EXPECT_EQ(ember[0].text, "See the showcase");
    EXPECT_EQ(ember[0].rect.x(), 560);
    EXPECT_EQ(ember[1].text, QString::fromUtf8("Get it · 2,400 zorins"));
    EXPECT_EQ(ember[1].rect.x(), 560 + ember[0].rect.width() + 10);
    // Owned and without a showcase, this card has nothing to offer and shows no button at all.
    EXPECT_TRUE(CardButtons(rec, 1).empty());
    const auto clockwork = CardButtons(rec, 2);
    ASSERT_EQ(clockwork.size(), 1u);
    // With no Store item behind it, the price can only come from the pack's own entry.
    EXPECT_EQ(clockwork[0].text, QString::fromUtf8("Get it · 1,600 zorins"));
    EXPECT_EQ(clockwork[0].rect.x(), 560);
    // Only the buttons take clicks: the tabs just name the packs.
    EXPECT_EQ(HitLayerOf(Layer::Page).size(), 3u);
    EXPECT_TRUE(rec.Find(PaintOp::Region).empty());
    EXPECT_EQ(rec.Find(PaintOp::Widget, "Tab").size(), 3u);
    EXPECT_NE(rec.FindText(QString::fromUtf8("4 places · 2,400 zorins")), nullptr);
    EXPECT_NE(rec.FindText(QString::fromUtf8("1,600 zorins")), nullptr);

    HitRegion* getClockwork = twtest::PageRegionAt(clockwork[0].rect);
    ASSERT_NE(getClockwork, nullptr);
    // Calling the handler directly skips the dispatcher. The overlay id is set although the Store
    // has no item of that name.
    EXPECT_EQ(getClockwork->onClick(), Action::Repaint);
    EXPECT_EQ(ItemOverlayId, "dlc-clockwork");
    ItemOverlayId.clear();

    HitRegion* see = twtest::PageRegionAt(ember[0].rect);
    ASSERT_NE(see, nullptr);
    EXPECT_EQ(see->onClick(), Action::Repaint);
    EXPECT_EQ(DlcShowcaseId, "emberreach");
    // The showcase opens at its top, however far down the list was.
    EXPECT_EQ(PageScroll(PageId::Dlc), 0);
    twtest::RecordFrame();
    // The three-pack list is 1363.75 high, so a height above 1500 tells that the showcase was
    // drawn in its place.
    EXPECT_GT(PageContentHeight(PageId::Dlc), 1500);
    EXPECT_EQ(DlcShowcaseId, "emberreach");
}

TEST_F(DlcPageTest, ShowcasePacksListPlacesAndSixPeopleThenTheRest) {
    const PaintRecording rec = twtest::RecordFrame();
    // 705.25 is the bottom of the first card, 384 + 321.25.
    const auto chips = FindRecords(rec, PaintOp::Widget, "RewardChip",
                                   [](const PaintRecord& r) { return r.rect.y() < 705.25; });
    // Four places come first, then six people, so index 4 is the first person. The showcase's
    // other three are only counted, in "and 3 more".
    ASSERT_EQ(chips.size(), 4u + 6u);
    EXPECT_EQ(chips[0].text, "Cinder Gate");
    EXPECT_EQ(chips[0].rect.x(), 652);
    EXPECT_EQ(chips[4].text, "Ashkeeper Sol");
    const PaintRecord* more = rec.FindText("and 3 more");
    ASSERT_NE(more, nullptr);
    EXPECT_NE(rec.FindText("PLACES"), nullptr);
    EXPECT_NE(rec.FindText("YOU MEET"), nullptr);
    // The other packs show no flows.
    EXPECT_EQ(rec.Find(PaintOp::Widget, "RewardChip").size(), chips.size());
}

TEST_F(DlcPageTest, TotalsCountAShowcaseOnceForEveryPackNamingIt) {
    struct Case {
        const char* showcaseTotals;
        const char* places;
        const char* missions;
    };
    // Two packs name the showcase, so 4 places and 38 missions become 8 and 76. Twice 9e18 is
    // 1.8e19, beyond a signed 64-bit integer, so the sum must stop at the limit in either
    // direction instead of wrapping round.
    const Case cases[] = {
        {R"({"places": 4, "missions": 38})", "8", "76"},
        {R"({"places": 9e18, "missions": -9e18})", "9,223,372,036,854,775,807",
         "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showcaseTotals);
        twtest::ReplaceDocs(
            {{ContentDoc::Dlc, std::string(R"({"packs": [)") + kEmberPack + "," + kEmberPack +
                                   R"(, {"showcase": ""}]})"},
             {ContentDoc::Showcase,
              std::string(R"({"id": "emberreach", "totals": )") + c.showcaseTotals + "}"}});
        const PaintRecording rec = twtest::RecordFrame();
        EXPECT_NE(FindWidget(rec, "StatTile", c.places), nullptr)
            << rec.Texts().join("|").toStdString();
        EXPECT_NE(FindWidget(rec, "StatTile", c.missions), nullptr);
        // The pack that names no showcase adds nothing to the sums but still counts as a pack.
        EXPECT_NE(FindWidget(rec, "StatTile", "3"), nullptr);
    }
}

TEST_F(DlcPageTest, AnIdThatNamesNoShowcaseShowsTheListAndIsEmptied) {
    DlcShowcaseId = "no-such-showcase";
    twtest::RecordFrame();
    // The same paint that finds the id unknown empties it and draws the list, so no blank frame
    // comes between.
    EXPECT_EQ(DlcShowcaseId, "");
    EXPECT_EQ(PageContentHeight(PageId::Dlc), 1363.75f);

    // Open, then a refresh brings a showcase of another id.
    DlcShowcaseId = "emberreach";
    twtest::PaintFrame();
    EXPECT_GT(PageContentHeight(PageId::Dlc), 1500);
    // The open showcase's document is replaced under the page, so the id that was valid a frame
    // ago now names nothing.
    twtest::ReplaceDocs({{ContentDoc::Showcase, R"({"id": "frostwake", "title": "Frostwake"})"}});
    twtest::PaintFrame();
    EXPECT_EQ(DlcShowcaseId, "");
    EXPECT_EQ(PageContentHeight(PageId::Dlc), 1363.75f);
}

TEST_F(DlcPageTest, SwitchingToTheDlcPageKeepsTheShowcaseAndAnyOtherPageClosesIt) {
    DlcShowcaseId = "emberreach";
    // Choosing the page that is already current must not throw the reader out of the showcase.
    SetPage(PageId::Dlc);
    EXPECT_EQ(DlcShowcaseId, "emberreach");
    SetPage(PageId::BattlePass);
    EXPECT_EQ(DlcShowcaseId, "");
}

TEST_F(DlcPageTest, WithoutTheArtworkEveryPictureIsTheDlcBanner) {
    const PaintRecording with = twtest::RecordFrame();
    EXPECT_EQ(FindRecords(with, PaintOp::Widget, "BannerButton",
                          [](const PaintRecord& r) { return r.text == "DLC"; })
                  .size(),
              0u);
    LoadContent(nullptr, nullptr, dir.path() / "game" / ".tw-launcher-content",
                [] { LoadDisplayFontFromResources(); });
    const PaintRecording without = twtest::RecordFrame();
    const auto banners = FindRecords(without, PaintOp::Widget, "BannerButton",
                                     [](const PaintRecord& r) { return r.text == "DLC"; });
    // The packs are still listed without their pictures, and each falls back to the banner.
    ASSERT_EQ(banners.size(), 3u);
    // The second card's picture: 20 units of margin above and below a 16:9 picture 500 wide give
    // 281.25 + 40 = 321.25, the distance between cards.
    EXPECT_EQ(banners[1].rect, QRectF(36, 384 + 321.25 + 20, 500, 281.25));
}

// Unrecorded paints come from the page's picture and must register what a full paint does.
TEST_F(DlcPageTest, KeptPictureRegistersTheSameRegions) {
    twtest::RecordFrame();
    const std::vector<QRectF> drawn = twtest::PageRegionRects();
    // Two plain paints, so that the second can work from a picture the first one left.
    twtest::PaintFrame();
    twtest::PaintFrame();
    EXPECT_EQ(twtest::PageRegionRects(), drawn);
    // Equal rectangles are not enough: a region registered from the kept picture must also carry a
    // working handler.
    twtest::PageRegionAt(drawn[0])->onClick();
    EXPECT_EQ(DlcShowcaseId, "emberreach");
}

}  // namespace
