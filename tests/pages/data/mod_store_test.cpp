// The mod store page and its inspector through recorded frames and hit regions.
#include "pages/data/mod_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/pages/data/data_test_support.h"

namespace {

using namespace lodestar;

// Two patches share the source id "hud".
constexpr const char* kMods = R"({"patches":[
  {"id":"p1","title":"Lodestar: Winter","description":"Snow.","sources":[
    {"id":"hud","title":"Lantern HUD","state":"loadable","categories":["ui","graphics"],
     "mod":{"description":"A warm frame"},"systems":["Lodestar client","Odd one"],
     "platform":{"installs":"downloads next launch","works":[]}},
    {"id":"voices","title":"Marsh Voices","state":"built in","categories":["npcs","npcs"],
     "mod":{"description":""},"gives":[{"name":"Tobin","notes":"talks"},{"name":"Marla","notes":"sings"}]}]},
  {"id":"p2","title":"Autumn graph","sources":[
    {"id":"hud","title":"Autumn HUD","state":"preview","mod":{"description":"Leaves"}},
    {"id":"zz","title":"Zone Pack","state":"built in","categories":["zones","weird"]}]}]})";
// An item points at its mod by patch id, slash and source id, which keeps the two "hud" sources
// apart. Items a and b share one mod to settle which price wins, and c has a negative price and a
// level that is not a number.
constexpr const char* kStore = R"({"items":[
  {"id":"a","source":"p1/hud","price":100,"level":3,"released":"Dec 1"},
  {"id":"b","source":"p1/hud","price":250},
  {"id":"c","source":"p2/zz","price":-150,"level":"x"}]})";

class ModStoreTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        twtest::PublishDocs({{ContentDoc::Mods, kMods}, {ContentDoc::Store, kStore}});
        SetPage(PageId::Mods);
    }
    // The titles of the table's rows in order.
    QStringList Titles(const PaintRecording& rec) {
        // Rows are recognised by the look of their title text alone, in paint order. If the page
        // changes that font, size or height, the list comes back empty, so a case that expects no
        // rows needs a second check on the page.
        QStringList out;
        for (const PaintRecord& r : rec.Find(PaintOp::Text)) {
            if (r.font == "Trebuchet MS" && r.size == 13.5f && r.bold && r.rect.height() == 18)
                out << r.text;
        }
        return out;
    }
    // The table row regions (46 high, from x 205).
    std::vector<HitRegion> RowRegions() {
        // The regions are copied, so the returned list stays usable after a later paint registers
        // the layer anew.
        std::vector<HitRegion> out;
        for (const HitRegion& r : HitLayerOf(Layer::Page)) {
            if (r.rect.x() == 205 && r.rect.height() == 46) out.push_back(r);
        }
        return out;
    }
};

TEST_F(ModStoreTest, RowsSortedByTitleWithStorePricesAndCounts) {
    const PaintRecording rec = twtest::RecordFrame();
    // The documents list Lantern HUD first and Autumn HUD third, so this order can only come from
    // sorting across both patches.
    EXPECT_EQ(Titles(rec), (QStringList{"Autumn HUD", "Lantern HUD", "Marsh Voices", "Zone Pack"}));
    EXPECT_TRUE(twtest::HasText(rec, "4 mods and sources"));
    EXPECT_TRUE(twtest::HasText(rec, "4 of 4 mods and sources"));
    EXPECT_TRUE(twtest::HasText(rec, "Everything  4"));
    EXPECT_TRUE(twtest::HasText(rec, "NPCs  2"));  // a key listed twice counts twice
    // A category without any mod keeps its chip and shows a zero.
    EXPECT_TRUE(twtest::HasText(rec, "Sound  0"));
    EXPECT_TRUE(twtest::HasText(rec, "$2.50"));   // the later store item of p1/hud
    EXPECT_TRUE(twtest::HasText(rec, "-$1.50"));  // one sign
    EXPECT_TRUE(twtest::HasText(rec, "Winter"));  // the sidebar drops "Lodestar: "
    // A known system name is shortened to "Lodestar", while an unknown one is shown as it stands.
    EXPECT_TRUE(twtest::HasText(rec, "Lodestar · Odd one"));
    EXPECT_TRUE(twtest::HasText(rec, "READY TO LOAD"));
    EXPECT_TRUE(twtest::HasText(rec, "PREVIEW"));
    EXPECT_TRUE(twtest::HasText(rec, "RELEASED"));  // wide columns
    EXPECT_TRUE(twtest::HasText(rec, "NEEDS"));
}

TEST_F(ModStoreTest, FiltersNarrowRowsAndPatchChoiceNarrowsCounts) {
    const struct {
        const char* search;
        const char* show;
        const char* patch;
        QStringList titles;
    } cases[] = {
        {"graph", "", "", {"Autumn HUD", "Zone Pack"}},  // by the patch title
        {"WARM", "", "", {"Lantern HUD"}},
        {"", "built in", "", {"Marsh Voices", "Zone Pack"}},
        {"", "npcs", "", {"Marsh Voices"}},
        {"", "weird", "", {"Zone Pack"}},
        {"", "", "p2", {"Autumn HUD", "Zone Pack"}},
        {"", "", "gone", {}},
    };
    for (const auto& c : cases) {
        // Each case sets all three filters, so nothing carries over from the case before. An empty
        // string means that filter is off. The show filter takes a state such as "built in" or a
        // category key such as "npcs", known or not.
        ModStoreViewState.searchText = QString::fromUtf8(c.search);
        ModStoreViewState.showFilter = c.show;
        ModStoreViewState.patchId = c.patch;
        const PaintRecording rec = twtest::RecordFrame();
        // The search ignores case and reads descriptions and patch titles. It does not read
        // category keys: "graph" leaves out Lantern HUD although that mod is listed under
        // "graphics".
        EXPECT_EQ(Titles(rec), c.titles) << c.search << c.show << c.patch;
        // An empty list alone could also mean that Titles no longer recognises the rows, so the
        // page's own message is required too.
        if (c.titles.isEmpty()) {
            EXPECT_TRUE(
                twtest::HasText(rec, "No mods match. Clear the search or pick Everything."));
        }
    }
    ModStoreViewState = {};
    ModStoreViewState.patchId = "p2";
    const PaintRecording rec = twtest::RecordFrame();
    // The patch choice narrows the chip counts to its two mods, while the total in "2 of 4" still
    // covers the whole content.
    EXPECT_TRUE(twtest::HasText(rec, "Everything  2"));
    EXPECT_TRUE(twtest::HasText(rec, "NPCs  0"));
    EXPECT_TRUE(twtest::HasText(rec, "2 of 4 mods and sources"));
    EXPECT_TRUE(twtest::HasText(rec, "1 BUILT IN"));  // the patch header's pill

    // Choosing the active category again clears the filter.
    EXPECT_EQ(ToggleModCategory("ui"), Action::Repaint);
    EXPECT_EQ(ModStoreViewState.showFilter, "ui");
    ToggleModCategory("ui");
    EXPECT_EQ(ModStoreViewState.showFilter, "");
    ToggleModCategory("ui");
    // States and categories share one field, so picking a state replaces the category chosen just
    // before it.
    ChooseModShowFilter("built in");
    EXPECT_EQ(ModStoreViewState.showFilter, "built in");
}

TEST_F(ModStoreTest, SelectionNamesPatchAndSourceAndNarrowsTheTable) {
    twtest::PaintFrame();
    // Rows follow the title order, so index 1 is Lantern HUD and index 2 is Marsh Voices.
    std::vector<HitRegion> rows = RowRegions();
    ASSERT_EQ(rows.size(), 4u);
    rows[1].onClick();  // Lantern HUD of p1
    EXPECT_EQ(ModStoreViewState.selectedSourceId, "hud");
    EXPECT_EQ(ModStoreViewState.selectedPatchId, "p1");
    PaintRecording rec = twtest::RecordFrame();
    // The open inspector takes width from the table, which then drops its RELEASED and NEEDS
    // columns and narrows its rows to 762.
    EXPECT_FALSE(twtest::HasText(rec, "RELEASED"));
    EXPECT_FALSE(twtest::HasText(rec, "NEEDS"));
    EXPECT_TRUE(twtest::HasText(rec, "Downloads next launch."));
    EXPECT_FALSE(twtest::HasText(rec, "PLATFORM"));  // "works" is empty
    // Both patches have a source called "hud". Matching on the source id alone would highlight two
    // rows, so the number of fills in the selection colour shows that the patch id counts as well.
    int selectedFills = 0;
    for (const PaintRecord& r : rec.Find(PaintOp::Fill, "RoundRect"))
        selectedFills += r.color == 0x233DE9FFu;
    EXPECT_EQ(selectedFills, 1);  // only p1's "hud", not p2's
    for (const HitRegion& r : RowRegions()) EXPECT_EQ(r.rect.width(), 762);

    // Read again after the repaint, so the handler clicked next belongs to the narrowed table.
    rows = RowRegions();
    rows[2].onClick();  // Marsh Voices: its About is made of what it gives
    rec = twtest::RecordFrame();
    // The mod's description is empty, so the text is put together from the "gives" entries as
    // name, colon and notes, each closed with a full stop.
    EXPECT_TRUE(twtest::HasText(rec, "Tobin: talks. Marla: sings."));
    RowRegions()[2].onClick();  // the same row again closes it
    EXPECT_TRUE(ModStoreViewState.selectedSourceId.empty());

    // The patch exists but the source does not. The paint must drop such a selection instead of
    // showing an inspector without a mod.
    ModStoreViewState.selectedSourceId = "gone";
    ModStoreViewState.selectedPatchId = "p1";
    twtest::PaintFrame();
    EXPECT_TRUE(ModStoreViewState.selectedSourceId.empty());  // not in the content: closed
}

TEST_F(ModStoreTest, CategoryChipsWrapEarlierWhileTheInspectorShows) {
    // Returns the distinct y positions of the chips, one for each line they wrap onto. Sorting has
    // to come first, because std::unique removes only neighbouring duplicates.
    auto chipRows = [] {
        std::vector<float> ys;
        for (const HitRegion& r : HitLayerOf(Layer::Page)) {
            if (r.rect.height() == 25 && r.rect.x() >= 220) ys.push_back(float(r.rect.y()));
        }
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        return ys;
    };
    twtest::PaintFrame();
    const std::vector<float> wide = chipRows();
    // Selecting a source opens the inspector, which leaves less width for the chips on the next
    // paint.
    ToggleModSource("p1", "hud");
    twtest::PaintFrame();
    const std::vector<float> narrow = chipRows();
    EXPECT_GT(narrow.size(), wide.size());
    ASSERT_GE(narrow.size(), 2u);
    // Lines are 31 apart: a chip height of 25 and a gap of 6.
    EXPECT_EQ(narrow[1] - narrow[0], 31);
    for (const HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.height() == 25 && r.rect.x() >= 220) {
            // With the inspector open, no chip may start to the right of x 848.
            EXPECT_LE(r.rect.x(), 764 + 84);
        }
    }
}

}  // namespace
