// The economy item window, its source sections and the item detail overlay's dispatch.
#include "pages/data/item_window.h"

#include <gtest/gtest.h>

#include <string>

#include "pages/data/item_index.h"
#include "pages/data/item_overlay.h"
#include "pages/data/item_sources.h"
#include "tests/pages/data/data_test_support.h"

namespace {

using namespace lodestar;

// Builds a JSON array by repeating one row: Rows("[3,0.1]", 2) gives [[3,0.1],[3,0.1]]. A comma
// goes before each row except the first, and n = 0 gives an empty array.
std::string Rows(const char* row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string(row);
    return "[" + s + "]";
}

class ItemWindowTest : public twtest::PageTest {
  protected:
    // The three items play different parts: hat/1 has stats, sources and an owner entry, hat/2 has
    // a stack size and no sources, and chest/3 is the item that crate number 3 resolves to.
    void SetUp() override {
        PageTest::SetUp();
        const std::string economy = R"({"items":[
          {"key":"hat/1","name":"Big Hat","slot":"hat","level":4,"rarity":2,"number":1,
           "stats":{"A":1,"B":2,"C":3,"D":4},"worth":10,"price":-3},
          {"key":"hat/2","name":"Plain Hat","slot":"hat","stack":5},
          {"key":"chest/3","name":"Lantern C.A.S.K.","icon":"none"}]})";
        // Listed rows and the unlisted remainder add up to the totals checked below: eight "d"
        // rows with "dn" 12 make 20 drops, and six "c" rows with "cn" 3 make 9 crate entries.
        const std::string sources = R"({"mobs":[["Moth",3,0]],"npcs":[["Marla",0]],
          "missions":[["Lights Out",2,0,1]],"places":["Ward – Square"],
          "items":{"hat/1":{"lv":[28,36],"d":)" +
                                    Rows(R"([0,0.5,0,"defeat the boss"])", 8) + R"(,"dn":12,"c":)" +
                                    Rows("[3,0.1]", 5) + R"([4,0.2]],"cn":3,"m":)" +
                                    Rows("[0,2,0]", 2) + R"(}}})";
        // The C.A.S.K. list: five of crate 3 and one of crate 4, which names no item.
        std::string fixed = sources;
        // Rows closes its array after the fifth row, so the crate 4 row would follow a bracket
        // that ends the list too early. The 16 characters replaced drop that bracket and add a
        // comma. The search text must match exactly: without a match, find returns npos and
        // replace throws.
        fixed.replace(fixed.find("[3,0.1]][4,0.2]]"), 16, "[3,0.1],[4,0.2]]");
        twtest::PublishDocs(
            {{ContentDoc::Economy, economy},
             {ContentDoc::ItemSources, fixed},
             {ContentDoc::ItemOwners, R"({"players":9,"generated":0,"items":{"hat/1":[0,0]}})"}});
        SetPage(PageId::Economy);
    }
};

TEST_F(ItemWindowTest, CardGeometryAndRowLimitsOfTheWorkedExample) {
    const ItemWindowGeometry geo =
        ComputeItemWindowGeometry(*FindEconomyItem("hat/1"), FindItemSources("hat/1"));
    EXPECT_EQ(geo.leftHeight, 434);
    EXPECT_EQ(geo.rightHeight, 594);
    // The taller column sets the height: 594 + 120 = 714.
    EXPECT_EQ(geo.height, 714);
    // The card is centred in the 760 units that start at y 60: 60 + (760 - 714) / 2 = 83.
    EXPECT_EQ(geo.top, 83);
    EXPECT_EQ(geo.sections.shown[0], 7u);  // drops give up one row: 531 fits 554
    EXPECT_EQ(geo.sections.shown[1], 6u);
    EXPECT_EQ(geo.sections.total[0], 20u);
    EXPECT_EQ(geo.sections.total[1], 9u);

    // An item without sources lists no section, so the left column decides: 218 + 110 = 328, and
    // 328 + 120 = 448 is below the minimum of 470.
    const ItemWindowGeometry plain =
        ComputeItemWindowGeometry(*FindEconomyItem("hat/2"), FindItemSources("hat/2"));
    EXPECT_FALSE(plain.anyListed);
    EXPECT_EQ(plain.leftHeight, 218 + 22 * 5);  // the "Stacks to" row
    EXPECT_EQ(plain.height, 470);               // max(L, 134) + 120, at least 470
}

TEST_F(ItemWindowTest, TallSectionsStopAtOneRowPerKind) {
    // Thirty rows in each of the five kinds force the limits. The item itself still has to come
    // from the economy document of SetUp, because the result of FindEconomyItem is dereferenced
    // below.
    twtest::PublishDocs({{ContentDoc::ItemSources,
                          R"({"items":{"hat/2":{"d":)" + Rows("[0,0.5]", 30) + R"(,"c":)" +
                              Rows("[3,0.5]", 30) + R"(,"v":)" + Rows("[0,1,0]", 30) + R"(,"m":)" +
                              Rows("[0]", 30) + R"(,"o":)" + Rows(R"(["x"])", 30) + "}}}"}});
    const ItemWindowGeometry geo =
        ComputeItemWindowGeometry(*FindEconomyItem("hat/2"), FindItemSources("hat/2"));
    EXPECT_EQ(geo.height, 724);
    // 564 of room: each kind may show 4 rows (5 x (100 + 58) = 790 is too much, ...).
    float sum = 0;
    // The summed section heights are checked instead of exact row counts: together they must fit
    // into 724 - 160 = 564.
    for (int k = 0; k < 5; ++k) sum += SectionHeight(geo.sections, k);
    EXPECT_LE(sum, 724 - 160);
    for (int k = 0; k < 5; ++k) EXPECT_GE(geo.sections.shown[std::size_t(k)], 1u);
}

TEST_F(ItemWindowTest, WindowTextsAndModalRegionsInOrder) {
    // Setting the id opens the window on the next paint. The "eco:" prefix selects the economy
    // item window and the rest is the item's key.
    ItemOverlayId = "eco:hat/1";
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "NONE YET"));
    EXPECT_TRUE(twtest::HasText(rec, "Nobody owns one yet"));
    EXPECT_TRUE(twtest::HasText(rec, "Dropped by enemies of level 28 to 36"));
    EXPECT_TRUE(twtest::HasText(rec, "and 13 more"));  // 20 drops, 7 shown
    EXPECT_TRUE(twtest::HasText(rec, "and 3 more"));
    EXPECT_TRUE(twtest::HasText(rec, "defeat the boss"));  // the note stands for the chance
    EXPECT_TRUE(twtest::HasText(rec, "LEVEL 4"));
    int dashes = 0;  // list, vendor and sell prices; a price of -3 shows the dash too
    // The comparison adds 0 or 1 for each text. The x of 234 limits the count to the price column,
    // so dashes drawn elsewhere do not count.
    for (const PaintRecord& r : rec.Find(PaintOp::Text))
        dashes += r.text == "–" && r.rect.x() == 234;
    EXPECT_EQ(dashes, 3);
    EXPECT_TRUE(twtest::HasText(rec, "pick 1 of 2, daily"));
    // Stats stop at the box's bottom only when they do not fit: all four fit here.
    EXPECT_TRUE(twtest::HasText(rec, "D"));

    const HitLayer& modal = HitLayerOf(Layer::Modal);
    // One close button, six crate rows, then the card and the backdrop. The order matters: the
    // earliest region under a click wins, so the button works although it lies on the card, and
    // the card, which is not clickable, keeps clicks from reaching the backdrop behind it.
    ASSERT_EQ(modal.size(), 1u + 6 + 2);
    EXPECT_EQ(modal[0].rect, QRectF(1152, 83 + 16, 30, 30));
    EXPECT_EQ(modal[7].rect, QRectF(80, 83, 1120, 714));
    EXPECT_FALSE(modal[7].clickable);
    EXPECT_EQ(modal[8].rect, QRectF(0, 60, 1280, 760));

    // y 30 lies above the backdrop, which starts at y 60, so the window stays open.
    EXPECT_EQ(twtest::Click(600, 30), Action::None);   // the top bar takes no click
    EXPECT_EQ(twtest::Click(300, 150), Action::None);  // inside the card
    EXPECT_EQ(ItemOverlayId, "eco:hat/1");
    // The sixth C.A.S.K. row names crate 4, which is no item: it opens and closes again.
    modal[6].onClick();
    // The click only stores the new id. Whether the item exists is settled by the next paint,
    // which clears an id it cannot resolve, so this check has to come before that paint.
    EXPECT_EQ(ItemOverlayId, "eco:chest/4");
    twtest::PaintFrame();
    EXPECT_TRUE(ItemOverlayId.empty());
    ItemOverlayId = "eco:hat/1";
    twtest::PaintFrame();
    // x 40 is left of the card, which starts at x 80, so the click falls through to the backdrop.
    EXPECT_EQ(twtest::Click(40, 700), Action::Repaint);  // the backdrop closes
    EXPECT_TRUE(ItemOverlayId.empty());
}

TEST_F(ItemWindowTest, ACachedCardRegistersItsRegionsOnEveryPaint) {
    ItemOverlayId = "eco:hat/1";
    for (int paint = 0; paint < 3; ++paint) {
        twtest::PaintFrame();  // unrecorded: the first paint draws the card, the others blit it
        ASSERT_EQ(HitLayerOf(Layer::Modal).size(), 9u) << paint;
    }
    // The point lies in the close button, which spans 1152 to 1182 and 99 to 129. It shows that
    // the regions of a blitted card still carry working handlers.
    EXPECT_EQ(twtest::Click(1160, 83 + 24), Action::Repaint);
    EXPECT_TRUE(ItemOverlayId.empty());
    // The economy page's blocks too: the leaderboard chips and the filter band's regions.
    twtest::PaintFrame();
    const std::size_t regions = HitLayerOf(Layer::Page).size();
    twtest::PaintFrame();
    EXPECT_EQ(HitLayerOf(Layer::Page).size(), regions);
    // Keeps the comparison above meaningful, since two empty layers would also be equal.
    EXPECT_GT(regions, 20u);
}

TEST_F(ItemWindowTest, CellBuilders) {
    // The numbers in these rows are indexes into the documents of SetUp, such as mission 0 for
    // "Lights Out", so the expected texts depend on the order of entries there.
    Json e;
    ParseContentJson(R"({"free":[0,0,0,[],-1,"",0],"barter":[0,0,0,[[2,"hat/2"]],-1,"",0],
        "both":[0,5,3,[[2,"hat/2"]],0,"weekends",2],"card":[0,0.5,0,"monster card"],
        "any":[-1,0.25,3,"defeat"],"other":["Snow",3,1]})",
                     e);
    auto texts = [](const std::vector<Cell>& cells) {
        QStringList out;
        for (const Cell& c : cells) out << c.text;
        return out;
    };
    EXPECT_EQ(texts(BuildVendorCells(e.Get("free"), 762))[2], "Free");
    EXPECT_EQ(texts(BuildVendorCells(e.Get("barter"), 762))[2], "2 × Plain Hat");
    const QStringList both = texts(BuildVendorCells(e.Get("both"), 762));
    // The third field of the vendor row is 3: the first place is named and the other two are
    // counted as "+2 more".
    EXPECT_EQ(both[1], "Ward – Square +2 more");
    // With both a price and a barter list, the two are joined by a plus. With neither, the row
    // above reads "Free".
    EXPECT_EQ(both[2], "5 zorins + 2 × Plain Hat");
    EXPECT_EQ(both[3], "sells Lantern C.A.S.K., after Lights Out, weekends");
    EXPECT_EQ(texts(BuildDropCells(e.Get("card"), 762))[3], "its monster card");
    // An enemy index of -1 stands for any enemy. The whole list is compared, so the row ends after
    // the chance and the note "defeat" adds no cell.
    EXPECT_EQ(texts(BuildDropCells(e.Get("any"), 762)),
              (QStringList{"Any enemy", "anywhere", "25%"}));
    const std::vector<Cell> other = BuildOtherWayCells(e.Get("other"), 762);
    EXPECT_EQ(other[0].colour, 0xFFFFD54Au);
    EXPECT_EQ(other[1].text, "in Lantern C.A.S.K.");
    EXPECT_EQ(BuildDropCells(e.Get("card"), 762)[4].x, 658);
}

TEST_F(ItemWindowTest, OverlayDispatchAndTheStoreCard) {
    // Prices are in cents: 1999 becomes $19.99, 5 becomes $0.05 with its padding zero, and a
    // missing price counts as 0. The items differ in "sku", since a string there leads to the shop
    // item detail while null or no "sku" leads to the store card.
    twtest::PublishDocs({{ContentDoc::Store, R"({"items":[
        {"id":"eco","title":"Plain Card"},
        {"id":"sku","sku":"X1","title":"Shop Thing"},
        {"id":"nullsku","sku":null,"title":"Tiara","price":1999,"gameItem":{"rarity":7,"stats":{"Shine":3}}},
        {"id":"cheap","title":"Cheap","price":5,"gameItem":{"rarity":-2}},
        {"id":"minus","title":"Minus","price":-150}]})"}});
    const struct {
        const char* id;
        const char* price;  // nullptr: no store card
        const char* rarity;
    } cases[] = {
        {"eco", "$0.00", "No rarity"},  // "eco" without the colon is a Store id
        {"nullsku", "$19.99", "Zenith rare"}, {"cheap", "$0.05", "No rarity"},
        {"minus", "-$1.50", "No rarity"},     {"sku", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ItemOverlayId = c.id;
        const PaintRecording rec = twtest::RecordFrame();
        // Painting must leave an id alone when it resolves, in contrast to the unknown ids at the
        // end of the test.
        EXPECT_EQ(ItemOverlayId, c.id);
        if (!c.price) {
            EXPECT_FALSE(twtest::HasText(rec, "Checkout isn't open yet: buying comes with "
                                              "launcher sign-in. Nothing here charges you."))
                << c.id;  // the shop item detail, not the store card
            continue;
        }
        EXPECT_TRUE(twtest::HasText(rec, c.price)) << c.id;
        EXPECT_TRUE(twtest::HasText(rec, c.rarity)) << c.id;
        EXPECT_TRUE(twtest::HasText(rec, "1 or higher")) << c.id;
        EXPECT_TRUE(twtest::HasText(rec, "Stays with you")) << c.id;
        const HitLayer& modal = HitLayerOf(Layer::Modal);
        ASSERT_EQ(modal.size(), 3u);
        EXPECT_EQ(modal[0].rect, QRectF(1018, 203, 30, 30));
        EXPECT_EQ(twtest::Click(960, 600), Action::None);  // "Buy" lies on the card
    }
    ItemOverlayId = "nothing";
    twtest::PaintFrame();
    EXPECT_TRUE(ItemOverlayId.empty());
    // This id is shorter than the "eco:" prefix and names no store item, so the prefix test must
    // cope with short ids and the paint clears it.
    ItemOverlayId = "ec";
    twtest::PaintFrame();
    EXPECT_TRUE(ItemOverlayId.empty());
}

}  // namespace
