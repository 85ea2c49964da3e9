// The economy page through recorded frames and its hit layers.
#include "pages/data/economy_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pages/data/item_index.h"
#include "tests/pages/data/data_test_support.h"
#include "window/dropdown.h"
#include "window/toolkit/render_cache.h"

namespace {

using namespace lodestar;

// Names chosen so that byte order differs from a locale's: "Zed" < "apple" < "Émile".
constexpr const char* kEconomy = R"({"summary":{"slots":{"hat":3,"weapon":2}},"items":[
  {"key":"hat/1","name":"apple","number":1,"slot":"hat","level":3,"rarity":1,"worth":100,"tradeable":true},
  {"key":"hat/2","name":"Zed","number":12,"slot":"hat","level":9,"rarity":7,"worth":100},
  {"key":"hat/3","name":"Émile","number":112,"slot":"hat","level":5,"rarity":0,"worth":300},
  {"key":"weapon/4","name":"Blade 12","number":4,"slot":"weapon","level":1,"rarity":2,"worth":100},
  {"key":"weapon/5","name":"Club","number":5,"slot":"weapon","level":2,"rarity":3,"worth":50}
]})";
constexpr const char* kSources =
    R"({"items":{"hat/1":{"d":[[-1,0.5]]},"hat/2":{"v":[[0,5,0]]},"weapon/4":{"m":[[0]]}}})";
constexpr const char* kOwners = R"({"items":{"hat/1":[3,2],"hat/3":[0,0]}})";

class EconomyPageTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        twtest::PublishItemDocs(kEconomy, kSources, kOwners);
        SetPage(PageId::Economy);
    }
    // The names of the shown list, in order.
    std::vector<std::string> Names() {
        RefreshEconomyList();
        std::vector<std::string> out;
        for (const Json* item : EconomyViewState.filtered) out.push_back(item->Get("name").text);
        return out;
    }
};

using NameList = std::vector<std::string>;

TEST_F(EconomyPageTest, SortsStablyWithNamesInByteOrder) {
    // Worth, largest first; equal worth keeps document order in both directions.
    EXPECT_EQ(Names(), (NameList{"Émile", "apple", "Zed", "Blade 12", "Club"}));
    SortByColumn(EconomySortColumn::Worth);
    EXPECT_EQ(Names(), (NameList{"Club", "apple", "Zed", "Blade 12", "Émile"}));
    SortByColumn(EconomySortColumn::Name);  // starts ascending
    EXPECT_EQ(Names(), (NameList{"Blade 12", "Club", "Zed", "apple", "Émile"}));
    SortByColumn(EconomySortColumn::Name);
    EXPECT_EQ(Names(), (NameList{"Émile", "apple", "Zed", "Club", "Blade 12"}));
    SortByColumn(EconomySortColumn::Level);  // starts with the highest
    EXPECT_EQ(Names(), (NameList{"Zed", "Émile", "apple", "Club", "Blade 12"}));
    SortByColumn(EconomySortColumn::Owned);
    EXPECT_EQ(Names().front(), "apple");
}

TEST_F(EconomyPageTest, FiltersBySearchNumberRarityKindSlotAndOwners) {
    EconomyView& v = EconomyViewState;
    v.searchText = "12";  // the name "Blade 12" and the number 12, not the number 112
    EXPECT_EQ(Names(), (NameList{"Zed", "Blade 12"}));
    v.searchText = "APP";
    EXPECT_EQ(Names(), (NameList{"apple"}));
    v.searchText.clear();
    ToggleRarityFilter(4);  // rarity 7 counts as Zenith rare
    EXPECT_EQ(Names(), (NameList{"Zed"}));
    ToggleRarityFilter(4);
    ToggleSourceKindFilter("drop");
    ToggleSourceKindFilter("vendor");
    EXPECT_EQ(Names(), (NameList{"apple", "Zed"}));
    ToggleSourceKindFilter("drop");
    ToggleSourceKindFilter("vendor");
    ToggleSourceKindFilter("none");
    EXPECT_EQ(Names(), (NameList{"Émile", "Club"}));
    ToggleSourceKindFilter("none");
    ToggleOwnedOnly();  // [0, 0] is counted for the label but not shown
    EXPECT_EQ(Names(), (NameList{"apple"}));
    ToggleOwnedOnly();
    ChooseSlotOption("weapon");
    EXPECT_EQ(Names(), (NameList{"Blade 12", "Club"}));
    ToggleTradeableOnly();
    EXPECT_TRUE(Names().empty());
}

TEST_F(EconomyPageTest, FilterBandTextsAndWhichClicksResetTheScroll) {
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Owned by players (2)"));
    EXPECT_TRUE(twtest::HasText(rec, "5 of 5 items"));
    EXPECT_TRUE(twtest::HasText(rec, "Drops (1)"));
    EXPECT_TRUE(twtest::HasText(rec, "No known way (2)"));
    const PaintRecord* worth = rec.FindText("WORTH");
    ASSERT_NE(worth, nullptr);
    EXPECT_EQ(worth->color, Palette.Gold);
    EXPECT_TRUE(twtest::HasText(rec, "▼"));

    PageScroll(PageId::Economy) = 120;
    ToggleTradeableOnly();
    EXPECT_EQ(PageScroll(PageId::Economy), 0);
    PageScroll(PageId::Economy) = 120;
    ChooseSlotOption("hat");
    SortByColumn(EconomySortColumn::Price);
    EXPECT_EQ(PageScroll(PageId::Economy), 120);
}

TEST_F(EconomyPageTest, SlotDropdownOptionsChooseAndClose) {
    twtest::PaintFrame();
    HitRegion* box = nullptr;
    for (HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.x() == 346 && r.rect.width() == 180) box = &r;
    }
    ASSERT_NE(box, nullptr);
    box->onClick();
    EXPECT_EQ(OpenDropdownKey, "slot");
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Weapon  (2)"));
    HitLayer& list = HitLayerOf(Layer::Dropdown);
    ASSERT_EQ(list.size(), 4u);  // Every slot, hat, weapon, then the list's frame
    list[2].onClick();
    EXPECT_EQ(EconomyViewState.slot, "weapon");
    EXPECT_TRUE(OpenDropdownKey.empty());
}

TEST_F(EconomyPageTest, NoMatchKeepsOneRowAndShowsTheMessage) {
    EconomyViewState.searchText = "nothing like it";
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "No items match. Clear the search or the filters."));
    EXPECT_TRUE(twtest::HasText(rec, "0 of 5 items"));
    const float lead = PageContentHeight(PageId::Economy) - 88 - (72 + 112 + 34 + 48 + 12);
    EXPECT_GT(lead, 0);  // the leaderboards of the built-in players document
}

TEST_F(EconomyPageTest, RowsOpenTheirItemAndCacheByKeyPlaceAndParity) {
    twtest::PublishDocs({{ContentDoc::Players, "{}"}});  // no leaderboards: every row is in view
    twtest::PaintFrame();
    // Row regions are the only Page regions 1252 wide and 47 high.
    std::vector<HitRegion> rows;
    for (const HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.width() == 1252 && r.rect.height() == 47) rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 5u);
    rows[1].onClick();
    EXPECT_EQ(ItemOverlayId, "eco:hat/1");
    ItemOverlayId.clear();
    const QSize px(1252, 48);
    const std::string size = "|" + std::to_string(px.width()) + "x" + std::to_string(px.height());
    EXPECT_TRUE(RowCacheHas("hat/3|2|even" + size));
    EXPECT_TRUE(RowCacheHas("hat/1|0|odd" + size));
    // A new snapshot empties the row cache before the next rows are drawn.
    twtest::PublishDocs(
        {{ContentDoc::Economy, R"({"items":[{"key":"hat/1","name":"New","worth":1}]})"}});
    twtest::PaintFrame();
    EXPECT_FALSE(RowCacheHas("hat/3|2|even" + size));
    EXPECT_TRUE(RowCacheHas("hat/1|0|even" + size));
}

TEST_F(EconomyPageTest, RowsBelowTheViewAreNotRendered) {
    // Twenty players push the table below the first screen.
    std::string players = R"({"generated":0,"totals":{},"boards":{"worth":[)";
    std::string list;
    for (int i = 1; i <= 20; ++i) {
        players += (i > 1 ? "," : "") + std::to_string(i);
        list += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"name":"P)" +
                std::to_string(i) + R"("})";
    }
    twtest::PublishDocs({{ContentDoc::Players, players + "]},\"players\":[" + list + "]}"}});
    twtest::PaintFrame();
    EXPECT_EQ(RowCacheSize(), 0u);
    PageScroll(PageId::Economy) = 100000;  // clamped to the end: every row in view
    twtest::PaintFrame();
    twtest::PaintFrame();
    EXPECT_EQ(RowCacheSize(), 5u);
    PageScroll(PageId::Economy) = 0;
    twtest::PublishDocs({{ContentDoc::Players, "{}"}});
}

TEST_F(EconomyPageTest, TwoItemsOfOneKeyKeepPicturesOfTheirOwn) {
    twtest::PublishDocs({{ContentDoc::Players, "{}"}});  // no leaderboards: the rows in view
    twtest::PublishDocs({{ContentDoc::Economy, R"({"items":[
        {"key":"hat/1","name":"Alpha","worth":2},{"key":"hat/1","name":"Beta","worth":2}]})"}});
    twtest::PaintFrame();  // Alpha on the even row, Beta on the odd one
    SortByColumn(EconomySortColumn::Name);
    SortByColumn(EconomySortColumn::Name);  // Beta first: it now takes the even row
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Beta"));  // drawn anew, not Alpha's even picture
    EXPECT_TRUE(twtest::HasText(rec, "Alpha"));
}

// Rank numbers are the only Arial Black 11 texts of the page.
std::vector<QString> RankTexts(const PaintRecording& rec) {
    std::vector<QString> out;
    for (const PaintRecord& r : rec.records()) {
        if (r.op == PaintOp::Text && r.font == "Arial Black" && r.size == 11) out.push_back(r.text);
    }
    return out;
}

TEST_F(EconomyPageTest, LeaderboardSkipsUnknownIdsAndMeasuresWithoutRegions) {
    twtest::PublishDocs({{ContentDoc::Players, R"({"generated":0,
        "totals":{"players":2,"guilds":1},
        "boards":{"worth":[99,1,2],"kills":[2,1]},
        "players":[{"id":1,"name":"Ada","worth":500,"zorins":200,"items":300,"kills":4},
                   {"id":2,"name":"Bo","kills":9}],
        "guilds":[{"id":1,"name":"owls","members":1,"level":3.25}]})"}});
    PaintRecording rec = twtest::RecordFrame();
    EXPECT_EQ(twtest::CountText(rec, "Ada"), 1);  // the measuring paint records nothing
    EXPECT_EQ(RankTexts(rec), (std::vector<QString>{"2", "3"}));  // 1 was the unknown id's
    for (const PaintRecord& r : rec.Find(PaintOp::Stroke)) {
        if (r.rect.x() == 34) {
            EXPECT_NE(r.color, 0xB2FFD65Cu);  // no player card is the gold one
        }
    }
    EXPECT_TRUE(twtest::HasText(rec, "200 Zorins + 300 in items"));
    EXPECT_TRUE(twtest::HasText(rec, "1 member · average level 3.2"));
    EXPECT_TRUE(twtest::HasText(rec, "O"));  // the logo's fallback initial
    std::vector<HitRegion> chips;
    for (const HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.height() == 25 && r.rect.y() == 144 + 52) chips.push_back(r);
    }
    ASSERT_EQ(chips.size(), 6u);  // the measuring call left none behind
    chips[3].onClick();
    EXPECT_EQ(LeaderboardMetric, "kills");
    rec = twtest::RecordFrame();
    EXPECT_EQ(RankTexts(rec), (std::vector<QString>{"1", "2"}));
    const PaintRecord* bo = rec.FindText("9 kills");
    const PaintRecord* ada = rec.FindText("4 kills");
    ASSERT_TRUE(bo && ada);
    EXPECT_LT(bo->rect.y(), ada->rect.y());  // stored order
}

}  // namespace
