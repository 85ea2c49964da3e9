// The item index and its texts over documents of the test's own.
#include "pages/data/item_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/pages/data/data_test_support.h"

namespace {

using namespace lodestar;

// The first two entries share a key and chest/3 gives the crate its name, so 13 entries make 12
// distinct keys. Apart from hat/1 and chest/3, each key has an entry in kSources that exercises
// one way of getting an item, or an edge case of it.
constexpr const char* kEconomy = R"({"items":[
  {"key":"hat/1","name":"First Cap","slot":"hat"},
  {"key":"hat/1","name":"Second Cap","slot":"hat"},
  {"key":"hat/2","name":"Vendor Hat"},
  {"key":"hat/3","name":"Crate Vendor Hat"},
  {"key":"hat/4","name":"Free Hat"},
  {"key":"hat/5","name":"Any Enemy Hat"},
  {"key":"hat/6","name":"Rat Hat"},
  {"key":"hat/7","name":"Mission Hat"},
  {"key":"hat/8","name":"Crate Hat"},
  {"key":"hat/9","name":"Other Hat"},
  {"key":"hat/10","name":"Empty Drop Hat"},
  {"key":"hat/11","name":"Barter Hat"},
  {"key":"chest/3","name":"Lantern C.A.S.K."}
]})";

// Rows refer to each other by zero-based position: drop row [1,0.2] picks mob 1, Dock Rat, whose
// last column picks place 1. A mob of -1 stands for any enemy. A vendor row starts with the npc
// and the price, and a nonzero third column marks a crate sale. Its fourth column lists barter
// costs as count and key. Reordering places, mobs, npcs or missions changes the expected texts
// below.
constexpr const char* kSources = R"({
  "places":["Ward Seven – Lantern Square","Docks (old) – Pier","Ward – A – B"],
  "mobs":[["Lantern Moth",3,0],["Dock Rat",5,1]],
  "npcs":[["Marla Fennick",0],["Old Tobin",1]],
  "missions":[["Lights Out",2,0,0]],
  "items":{
    "hat/2":{"v":[[1,1250,0,[],-1,"",0]]},
    "hat/3":{"v":[[0,10,3,[],-1,"",0],[1,20,0,[],-1,"",0]]},
    "hat/4":{"v":[[0,0,0,[],-1,"",0]],"d":[[0,0.5]]},
    "hat/5":{"v":[[0,10,3]],"d":[[-1,0.0125,0,""]]},
    "hat/6":{"d":[[1,0.2]]},
    "hat/7":{"m":[[0,0,0]],"d":[]},
    "hat/8":{"c":[[3,0.1]]},
    "hat/9":{"o":[["Found in the snow",0,1]]},
    "hat/10":{"d":[]},
    "hat/11":{"v":[[1,0,0,[[3,"chest/3"]],-1,"",0]]}
  }})";

// Each pair holds the count that GetItemOwnerCounts returns, then the number of players it writes
// through its pointer.
constexpr const char* kOwners =
    R"({"players":10,"items":{"hat/1":[4,2],"hat/2":[0,0],"nothat/9":[1,1]}})";

// Publishing also pins the snapshot, so the index and the text helpers read these documents from a
// test's first call.
class ItemIndexTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        twtest::PublishItemDocs(kEconomy, kSources, kOwners);
    }
};

// Counting goes by whether a list is present, not by its length, so hat/7 counts both as a drop
// and as a mission.
TEST_F(ItemIndexTest, CountsFollowTheLastItemOfAKeyAndListsEvenWhenEmpty) {
    const ItemIndex& index = CurrentItemIndex();
    EXPECT_EQ(index.itemsByKey.size(), 12u);
    EXPECT_EQ(ItemDisplayName("hat/1"), "Second Cap");
    // drops: hat/4, 5, 6, 7 (empty list), 10 (empty list); crates: hat/8; vendors: 2, 3, 4, 5, 11
    EXPECT_EQ(index.kindCounts[0], 5u);
    EXPECT_EQ(index.kindCounts[1], 1u);
    EXPECT_EQ(index.kindCounts[2], 5u);
    EXPECT_EQ(index.kindCounts[3], 1u);
    EXPECT_EQ(index.kindCounts[4], 1u);
    EXPECT_EQ(index.noKnownWayCount, 2u);  // hat/1 and chest/3 have no entry
    EXPECT_EQ(index.ownedItemCount, 2u);   // [0, 0] counts, a key outside the economy does not
    // Starting at -1 shows that the zero expected for hat/2 was really written by the call.
    std::int64_t players = -1;
    EXPECT_EQ(GetItemOwnerCounts("hat/2", &players), 0);
    EXPECT_EQ(players, 0);
    EXPECT_EQ(GetItemOwnerCounts("hat/1", &players), 4);
    EXPECT_EQ(players, 2);
    EXPECT_TRUE(ItemHasSource("hat/10", "drop"));
    EXPECT_TRUE(ItemHasSource("hat/1", "none"));
    EXPECT_FALSE(ItemHasSource("hat/1", "drop"));
    // A kind the index doesn't know yields false even for an item that has a source.
    EXPECT_FALSE(ItemHasSource("hat/2", "bogus"));
}

// A newly pinned snapshot must bring a rebuilt index, or lookups would go on answering from the
// old documents.
TEST_F(ItemIndexTest, IndexFollowsThePinnedSnapshotByIdentity) {
    // A copy, not a reference, so the old snapshot is still there to compare with after the index
    // moves on.
    const ContentPtr before = CurrentItemIndex().snapshot;
    EXPECT_EQ(before, PinnedContent());
    twtest::PublishDocs({{ContentDoc::Economy, R"({"items":[{"key":"a/1","name":"Only"}]})"}});
    EXPECT_NE(PinnedContent(), before);
    EXPECT_EQ(CurrentItemIndex().snapshot, PinnedContent());
    EXPECT_EQ(CurrentItemIndex().itemsByKey.size(), 1u);
    // The sources still list hat/2, since only the economy document was replaced; the lookup goes
    // by the economy alone.
    EXPECT_EQ(FindEconomyItem("hat/2"), nullptr);
}

// A usable vendor row wins over a drop, as hat/4 shows: it has a 0.5 drop but is still described
// by its seller, even at price 0. Barter items replace the price, as in hat/11.
TEST_F(ItemIndexTest, WhereToGetItSummaryTakesTheFirstWayThatApplies) {
    const struct {
        const char* key;
        const char16_t* summary;
    } cases[] = {
        {"hat/2", u"Sold by Old Tobin for 1,250 zorins"},
        {"hat/3", u"Sold by Old Tobin for 20 zorins"},  // the crate-selling row is passed over
        {"hat/4", u"Sold by Marla Fennick for 0 zorins"},
        {"hat/5", u"Any enemy, 1 in 80 a kill"},  // every vendor row sells a crate
        {"hat/6", u"Dock Rat (level 5) in Docks (old) – Pier"},
        {"hat/7", u"Mission: Lights Out"},  // an empty drop list does not apply
        {"hat/8", u"Inside Lantern C.A.S.K."},
        {"hat/9", u"Found in the snow"},
        {"hat/10", u"No known way to get it right now"},
        {"hat/1", u"No known way to get it right now"},
        {"hat/11", u"Sold by Old Tobin for 3 × Lantern C.A.S.K."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhereToGetItSummary(c.key), QString::fromUtf16(c.summary)) << c.key;
    }
}

// Chances from about a tenth up read as rounded percentages, so 0.095 gives 10%, while 0.094 turns
// into 1 / 0.094 = 10.6, shown as 1 in 11. Zero, negative and NaN chances all end at one in a
// billion, which avoids a division by zero.
TEST_F(ItemIndexTest, TextBuilders) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double chance;
        const char* text;
    } chances[] = {
        {0.995, "Always"},
        {1.5, "Always"},
        {0.5, "50%"},
        {0.095, "10%"},
        {0.094, "1 in 11"},
        {0.0125, "1 in 80"},
        {0, "1 in 1,000,000,000"},
        {-1, "1 in 1,000,000,000"},
        {nan, "1 in 1,000,000,000"},
        {inf, "Always"},
        {-inf, "1 in 1,000,000,000"},
    };
    for (const auto& c : chances) {
        EXPECT_EQ(DropChanceText(c.chance), QString::fromUtf8(c.text)) << c.chance;
    }
    EXPECT_EQ(FormatZorins(0), "–");
    EXPECT_EQ(FormatZorins(-5), "–");
    EXPECT_EQ(FormatZorins(1234567), "1,234,567 zorins");
    EXPECT_EQ(CrateName(3), "Lantern C.A.S.K.");
    // A crate without an economy item falls back to its key.
    EXPECT_EQ(CrateName(99), "chest/99");
    EXPECT_EQ(ItemSlotLabel("chest"), "Crates");
    EXPECT_EQ(ItemSlotLabel("glass"), "Glasses");
    // A slot without a special label just gets a capital first letter; glass needs its own plural.
    EXPECT_EQ(ItemSlotLabel("ring"), "Ring");
    EXPECT_EQ(ItemSlotLabel(""), "");
    EXPECT_EQ(ShortPlaceName(0), "Lantern Square");
    EXPECT_EQ(ShortPlaceName(1), "Docks (old) – Pier");  // a parenthesis keeps it whole
    // The cut falls at the first dash only, so later dashes stay in the short name.
    EXPECT_EQ(ShortPlaceName(2), "A – B");
    EXPECT_EQ(ShortPlaceName(-1), "");
    EXPECT_EQ(ShortPlaceName(40), "");
    Json stats;
    ParseContentJson(R"({"stats":{"Armour":4,"Wits":"x","Luck":2.5}})", stats);
    // Values are rounded to whole numbers, 2.5 to 3, and a value that isn't a number reads as 0.
    // The stats keep document order.
    EXPECT_EQ(FormatItemStats(stats), "Armour 4 · Wits 0 · Luck 3");
    EXPECT_EQ(FormatItemStats(Json{}), "");
    Json row;
    ParseContentJson(R"({"r":[0,0.5,3],"z":[0,0.5,0]})", row);
    // The second argument is the column holding the crate number: column 2 of r is 3, which names
    // chest/3, while 0 there means no crate and gives an empty text.
    EXPECT_EQ(FormatInCrate(row.Get("r"), 2), "in Lantern C.A.S.K.");
    EXPECT_EQ(FormatInCrate(row.Get("z"), 2), "");
}

// The call only builds the click handler; the second pair of parentheses runs it, and that sets
// the overlay id with its eco: prefix.
TEST_F(ItemIndexTest, OpenEconomyItemWindowSetsTheOverlayId) {
    EXPECT_EQ(OpenEconomyItemWindow("hat/6")(), Action::Repaint);
    EXPECT_EQ(ItemOverlayId, "eco:hat/6");
}

}  // namespace
