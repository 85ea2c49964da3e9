// The battle pass page through what a frame records and registers: the season bar, its days
// text and kicker against a fixed today, the tiles, the pass button, the tier cards by count
// and the zone chips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/pages/home/dlc_content_fixture.h"
#include "window/content/format_core.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

using namespace lodestar;
using twtest::FindRecords;

class BattlePassPageTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        SetPage(PageId::BattlePass);
    }
    void TearDown() override {
        // SetToday fixes the date for the formatting code. Resetting it here keeps a fixed day
        // from leaking into tests that run later in the same process.
        ResetFormatClock();
        PageTest::TearDown();
    }
    // The page's track, its fill (nullptr-like empty rect when none) and the days text.
    struct Bar {
        QRectF track;
        QRectF fill;
        QString days;
    };
    // Finds the parts of the season bar by size, colour and position. The track has to be found
    // first, because the fill and the days text are located relative to its y. A part that was not
    // drawn keeps its empty rectangle or string.
    static Bar ReadBar(const PaintRecording& rec) {
        Bar bar;
        for (const PaintRecord& r : rec.Find(PaintOp::Fill, "RoundRect")) {
            if (r.rect.width() == 560 && r.rect.height() == 9 && r.color == 0x21FFFFFF) {
                bar.track = r.rect;
            }
        }
        for (const PaintRecord& r : rec.Find(PaintOp::Gradient, "RoundRect")) {
            if (r.rect.x() == 38 && r.rect.height() == 9 && r.rect.y() == bar.track.y()) {
                bar.fill = r.rect;
            }
        }
        for (const PaintRecord& r : rec.Find(PaintOp::Text, "String")) {
            // The text starts 10 units right of the track, at 38 + 560 + 10 = 608, and 4 units
            // above its top.
            if (r.rect.x() == 608 && r.rect.y() == bar.track.y() - 4) bar.days = r.text;
        }
        return bar;
    }
    // Returns the card backgrounds in paint order, which the tests use as the order of the tiers.
    // Cards are recognised by their fixed top of 426 and height of 196, so only their width and x
    // are left to check.
    static std::vector<QRectF> TierCards(const PaintRecording& rec) {
        std::vector<QRectF> cards;
        for (const PaintRecord& r : rec.Find(PaintOp::Fill, "RoundRect")) {
            if (r.rect.y() == 426 && r.rect.height() == 196) cards.push_back(r.rect);
        }
        return cards;
    }
};

// Builds a battle pass document in which only the two dates vary. They are inserted without
// escaping, so they must not contain quotes or backslashes.
std::string Season(const char* starts, const char* ends) {
    return std::string(R"({"title": "Season", "about": "About.", "starts": ")") + starts +
           R"(", "ends": ")" + ends + R"(", "tiers": [], "zones": []})";
}

TEST_F(BattlePassPageTest, SeasonBarDaysTextAndKickerFollowToday) {
    struct Case {
        const char* starts;
        const char* ends;
        int year, month, day;
        double fillWidth;  // 0: no fill
        const char* days;
        const char* kicker;
    };
    const char* dec = "BATTLE PASS · TUE, DEC 1, 2026 TO SUN, JAN 31, 2027";
    // The expected width is 560 times the days elapsed over the season's length. December 1 to
    // January 31 is 61 days, so January 1 gives 31 * 560 / 61, about 284.6. The factor 560.0 keeps
    // the arithmetic in floating point; in the case that spans thousands of years it gives about
    // 113.5.
    const Case cases[] = {
        // Before the start: nothing elapsed, more days left than the season is long.
        {"2026-12-01", "2027-01-31", 2026, 11, 20, 0, "72 days left", dec},
        {"2026-12-01", "2027-01-31", 2026, 12, 1, 0, "61 days left", dec},
        // One day of 61 is under 9 units of the bar.
        {"2026-12-01", "2027-01-31", 2026, 12, 2, 9.180327868852459, "60 days left", dec},
        {"2026-12-01", "2027-01-31", 2027, 1, 1, 31 * 560.0 / 61, "30 days left", dec},
        {"2026-12-01", "2027-01-31", 2027, 1, 30, 60 * 560.0 / 61, "1 day left", dec},
        // The last day: none left, the bar full.
        {"2026-12-01", "2027-01-31", 2027, 1, 31, 560, "0 days left", dec},
        {"2026-12-01", "2027-01-31", 2027, 2, 1, 560, "Season over", dec},
        // A tiny share still shows 9 units.
        {"2020-01-01", "2029-12-31", 2020, 1, 2, 9, "3,651 days left",
         "BATTLE PASS · WED, JAN 1, 2020 TO MON, DEC 31, 2029"},
        // Unreadable dates are day -1: a season of one day, long over.
        {"soon", "", 2026, 12, 26, 560, "Season over",
         "BATTLE PASS · WED, DEC 31, 1969 TO WED, DEC 31, 1969"},
        // Dates thousands of years apart.
        {"0001-01-01", "9999-12-31", 2026, 12, 26,
         560.0 * (DaysFromCivil(2026, 12, 26) - DaysFromCivil(1, 1, 1)) /
             (DaysFromCivil(9999, 12, 31) - DaysFromCivil(1, 1, 1)),
         "2,912,083 days left", "BATTLE PASS · MON, JAN 1, 1 TO FRI, DEC 31, 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.starts) + " " + c.ends + " today " + std::to_string(c.year) +
                     "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        twtest::SetToday(c.year, c.month, c.day);
        twtest::ReplaceDocs({{ContentDoc::BattlePass, Season(c.starts, c.ends)}});
        const PaintRecording rec = twtest::RecordFrame();
        const Bar bar = ReadBar(rec);
        // Without a track the rectangle is empty and its x is 0, so the case stops here before the
        // other parts are judged against a missing bar.
        ASSERT_EQ(bar.track.x(), 38);
        // The minimum of 9 units applies only once a day has elapsed. On the first day and before
        // it, no fill is drawn at all.
        if (c.fillWidth == 0) {
            EXPECT_TRUE(bar.fill.isNull()) << bar.fill.width();
        } else {
            EXPECT_NEAR(bar.fill.width(), std::max(c.fillWidth, 9.0), 0.001);
        }
        EXPECT_EQ(bar.days, QString::fromUtf8(c.days));
        const PaintRecord* kicker = rec.FindText(QString::fromUtf8(c.kicker));
        ASSERT_NE(kicker, nullptr) << rec.Texts().join("\n").toStdString();
        EXPECT_EQ(kicker->rect.topLeft(), QPointF(38, 100));
        // The page height does not depend on the dates, so it must come out the same in each case.
        EXPECT_EQ(PageContentHeight(PageId::BattlePass), 882);
    }
}

TEST_F(BattlePassPageTest, TierCardsShareTheRowUpToTheCap) {
    struct Case {
        int tiers;
        double width;
    };
    // Up to five cards the cap holds; from six on the row is shared out evenly.
    const Case cases[] = {{0, 0}, {1, 196}, {5, 196}, {6, 192}, {7, 1140.0 / 7}, {8, 141}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiers);
        std::string tiers;
        for (int i = 0; i < c.tiers; ++i) {
            if (i) tiers += ",";
            tiers += R"({"tier": )" + std::to_string(i + 1) + R"(, "level": 1})";
        }
        twtest::ReplaceDocs({{ContentDoc::BattlePass, R"({"tiers": [)" + tiers + "]}"}});
        const PaintRecording rec = twtest::RecordFrame();
        const std::vector<QRectF> cards = TierCards(rec);
        // The count is asserted because the loops below index into cards by tier number.
        ASSERT_EQ(int(cards.size()), c.tiers);
        for (int i = 0; i < c.tiers; ++i) {
            EXPECT_NEAR(cards[i].width(), c.width, 0.001);
            EXPECT_NEAR(cards[i].x(), 34 + i * (c.width + 12), 0.001);
        }
        // One connector from each badge to the next, none after the last.
        const auto connectors = FindRecords(rec, PaintOp::Fill, "RoundRect", [](const auto& r) {
            return r.rect.y() == 648.5 && r.rect.height() == 5;
        });
        ASSERT_EQ(int(connectors.size()), std::max(c.tiers - 1, 0));
        for (int i = 0; i + 1 < c.tiers; ++i) {
            // A connector starts at the centre of one card and runs one card width plus one gap,
            // which ends it at the centre of the next.
            EXPECT_NEAR(connectors[i].rect.x(), cards[i].center().x(), 0.001);
            EXPECT_NEAR(connectors[i].rect.width(), c.width + 12, 0.001);
        }
        const PaintRecord* tile = twtest::FindWidget(rec, "StatTile", QString::number(c.tiers));
        EXPECT_NE(tile, nullptr);
    }
}

TEST_F(BattlePassPageTest, TierCardsShowRewardLevelAndReachedState) {
    // The first tier has all fields, the second lacks its number, level and reached state, and the
    // third is not an object at all.
    twtest::ReplaceDocs({{ContentDoc::BattlePass, R"({"tiers": [
        {"tier": 4, "level": 15, "reached": true,
         "reward": {"icon": "eco_hat_62", "title": "Beanie", "kind": "Hat", "rarity": 2,
                    "worth": 640}},
        {"reward": {"title": "Cog", "kind": "Material", "rarity": 0, "worth": 120}},
        "not a tier"]})"}});
    const PaintRecording rec = twtest::RecordFrame();
    // Reached: glow and Accent border, light badge with a navy number, "Reached" in gold.
    const auto glows =
        FindRecords(rec, PaintOp::Glow, "Glow", [](const auto& r) { return r.rect.y() == 426; });
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_EQ(glows[0].rect.x(), 34);
    const auto borders = FindRecords(rec, PaintOp::Stroke, "RoundRect",
                                     [](const auto& r) { return r.rect.y() == 426; });
    // The string entry still takes a place in the row and gets a card and a badge, so three of
    // each are expected.
    ASSERT_EQ(borders.size(), 3u);
    EXPECT_EQ(borders[0].color, Palette.Accent);
    EXPECT_EQ(borders[1].color, 0x4C3DE9FFu);
    const auto badges = rec.Find(PaintOp::Fill, "Ellipse");
    ASSERT_EQ(badges.size(), 3u);
    EXPECT_EQ(badges[0].color, Palette.AccentLight);
    EXPECT_EQ(badges[1].color, 0xFF0B2447u);
    ASSERT_NE(rec.FindText("4"), nullptr);
    EXPECT_EQ(rec.FindText("4")->color, Palette.Navy);
    EXPECT_NE(rec.FindText("Level 15"), nullptr);
    ASSERT_NE(rec.FindText("Reached"), nullptr);
    EXPECT_EQ(rec.FindText("Reached")->color, Palette.Gold);
    // Not reached, no "tier" and no "level": its position and level 0.
    ASSERT_NE(rec.FindText("2"), nullptr);
    // The second tier has no number of its own, so its badge shows its position, counted from 1.
    EXPECT_EQ(rec.FindText("2")->color, Palette.Text);
    EXPECT_NE(rec.FindText("Level 0"), nullptr);
    // Two matches: the tier without a level and the entry that is no object both fall back to
    // level 0.
    EXPECT_EQ(FindRecords(rec, PaintOp::Text, "String",
                          [](const auto& r) { return r.text == "from level 0"; })
                  .size(),
              2u);
    // A rarity adds " ·" and its pill; rarity 0 shows the kind alone.
    EXPECT_NE(rec.FindText("Hat ·"), nullptr);
    EXPECT_NE(twtest::FindWidget(rec, "RarityPill", "UNCOMMON"), nullptr);
    EXPECT_NE(rec.FindText("Material"), nullptr);
    EXPECT_EQ(rec.Find(PaintOp::Widget, "RarityPill").size(), 1u);
    EXPECT_NE(twtest::FindWidget(rec, "ZorinsAmount", "640 zorins"), nullptr);
    // The tile sums the rewards: 640 + 120 = 760. The entry without a reward adds nothing.
    EXPECT_NE(twtest::FindWidget(rec, "StatTile", "760"), nullptr);
}

TEST_F(BattlePassPageTest, PassButtonOnlyWhenNotOwnedAndClickableOnlyForAStoreItem) {
    struct Case {
        const char* passFields;
        bool button;
        bool region;
    };
    // The button needs an item and a pass that is not owned; "owned" may be missing. Whether it
    // can be clicked is a separate question, which depends on the item's id being in the store, so
    // the last case draws the button but registers no region.
    const Case cases[] = {
        {R"("item": {"id": "pass-s4", "price": 1200})", true, true},
        {R"("item": {"id": "pass-s4", "price": 1200}, "owned": true)", false, false},
        {R"("item": null)", false, false},
        {R"("owned": false)", false, false},
        {R"("item": {"id": "not-in-the-store", "price": 1200})", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passFields);
        twtest::ReplaceDocs(
            {{ContentDoc::BattlePass,
              std::string(R"({"title": "T", "about": "A", )") + c.passFields + "}"}});
        const PaintRecording rec = twtest::RecordFrame();
        const PaintRecord* button =
            twtest::FindWidget(rec, "PillButton", QString::fromUtf8("Get the pass · 1,200 zorins"));
        EXPECT_EQ(button != nullptr, c.button);
        // The whole layer is counted, since the pass button is the only thing on this page that
        // registers a region.
        EXPECT_EQ(HitLayerOf(Layer::Page).size(), c.region ? 1u : 0u);
        if (c.region) {
            ASSERT_NE(button, nullptr);
            // Looks the region up by the drawn button's rectangle, which ties the clickable area
            // to what is visible.
            HitRegion* region = twtest::PageRegionAt(button->rect);
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->onClick(), Action::Repaint);
            EXPECT_EQ(ItemOverlayId, "pass-s4");
            // The click opened the item overlay. Clearing the id keeps the next case from painting
            // with that overlay open.
            ItemOverlayId.clear();
        }
    }
}

TEST_F(BattlePassPageTest, RewardWorthSumStopsAtTheEndOfTheRange) {
    // Each worth of 9e18 fits into a signed 64-bit integer, but their sum of 1.8e19 does not. The
    // sum must stop at the largest value, 9223372036854775807, instead of overflowing. A reward
    // that is not an object counts as nothing.
    twtest::ReplaceDocs({{ContentDoc::BattlePass, R"({"tiers": [
        {"reward": {"worth": 9e18}}, {"reward": {"worth": 9e18}}, {"reward": "none"}]})"}});
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_NE(twtest::FindWidget(rec, "StatTile", "9,223,372,036,854,775,807"), nullptr)
        << rec.Texts().join("|").toStdString();
}

TEST_F(BattlePassPageTest, ZoneChipsRunInOneRowWithPadlocksOnLockedZones) {
    std::string zones;
    // Even zones are open and odd ones locked. The ninth, added after the loop, has no "unlocked"
    // field and must count as locked.
    for (int i = 0; i < 8; ++i) {
        if (i) zones += ",";
        zones += R"({"name": "Zone )" + std::to_string(i) + R"(", "unlocked": )" +
                 (i % 2 ? "false" : "true") + "}";
    }
    zones += R"(, {"name": "A zone whose name is much longer than any chip of two hundred"})";
    twtest::ReplaceDocs({{ContentDoc::BattlePass, R"({"zones": [)" + zones + "]}"}});
    const PaintRecording rec = twtest::RecordFrame();
    const auto chips = FindRecords(rec, PaintOp::Stroke, "RoundRect",
                                   [](const auto& r) { return r.rect.y() == 786; });
    ASSERT_EQ(chips.size(), 9u);
    float x = 34;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chips[i].rect.x(), x);
        EXPECT_EQ(chips[i].rect.height(), 50);
        // 200 is the smallest chip width, and a longer name widens its chip.
        EXPECT_GE(chips[i].rect.width(), 200);
        EXPECT_EQ(chips[i].color, i % 2 || i == 8 ? Palette.AccentFaint : Palette.Green);
        // The next chip starts 8 units after this one ends, so each position depends on the widths
        // of the chips before it.
        x += float(chips[i].rect.width()) + 8;
    }
    // Never wrapped: the last chips lie past the panel's right edge.
    EXPECT_GT(chips.back().rect.x(), 1268);
    EXPECT_GT(chips.back().rect.width(), 200);
    // The padlock body of each locked zone, and the name moved right of it.
    const auto locks = FindRecords(rec, PaintOp::Fill, "RoundRect", [](const auto& r) {
        return r.rect.y() == 799 && r.color == Palette.Orange;
    });
    // Zones 1, 3, 5 and 7 are locked, and so is the ninth.
    EXPECT_EQ(locks.size(), 5u);
    const PaintRecord* locked = rec.FindText("Zone 1");
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->rect.x(), chips[1].rect.x() + 30);
    // An open zone has no padlock, so its name starts 12 units into the chip, at 34 + 12 = 46,
    // instead of 30.
    EXPECT_EQ(rec.FindText("Zone 0")->rect.x(), 46);
    EXPECT_NE(rec.FindText("With the pass"), nullptr);
    EXPECT_NE(rec.FindText("Open"), nullptr);
    const PaintRecord* longName =
        rec.FindText("A zone whose name is much longer than any chip of two hundred");
    ASSERT_NE(longName, nullptr);
    // The drawn text equals the full text, so the chip grew to fit the name and nothing was cut
    // off.
    EXPECT_EQ(longName->shown, longName->text);
}

TEST_F(BattlePassPageTest, MissingDocumentStillDrawsThePage) {
    twtest::SetToday(2026, 12, 26);
    // Works on a copy of the current content and publishes that as a new snapshot, so the snapshot
    // in use is not changed underneath its readers.
    auto content = std::make_shared<Content>(CurrentContent());
    content->docs[std::size_t(ContentDoc::BattlePass)] = Json{};
    PublishContent(content);
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_EQ(PageContentHeight(PageId::BattlePass), 882);
    EXPECT_EQ(rec.Find(PaintOp::Widget, "StatTile").size(), 3u);
    EXPECT_EQ(
        FindRecords(rec, PaintOp::Widget, "StatTile", [](const auto& r) { return r.text == "0"; })
            .size(),
        3u);
    // Missing dates behave like unreadable ones: both ends fall on day -1, which is long past for
    // the date set above.
    EXPECT_EQ(ReadBar(rec).days, "Season over");
    EXPECT_TRUE(TierCards(rec).empty());
    EXPECT_EQ(rec.FindWidget("PillButton"), nullptr);
    EXPECT_NE(rec.FindText("TIERS"), nullptr);
    EXPECT_NE(rec.FindText("ZONES IN THE PASS"), nullptr);
    EXPECT_TRUE(HitLayerOf(Layer::Page).empty());
}

// Paints that are not recorded come from the page's picture: they must register what a full
// paint registers, and a new snapshot must show at once.
TEST_F(BattlePassPageTest, KeptPictureRegistersTheSameRegionsAndFollowsTheContent) {
    // The recorded frame is a full paint, so its regions serve as the reference for the kept
    // picture.
    twtest::RecordFrame();
    const std::vector<QRectF> drawn = twtest::PageRegionRects();
    ASSERT_EQ(drawn.size(), 1u);
    // Two paints, so that at least the second can be served from the picture kept by the first.
    twtest::PaintFrame();
    twtest::PaintFrame();
    EXPECT_EQ(twtest::PageRegionRects(), drawn);
    ASSERT_NE(twtest::PageRegionAt(drawn[0]), nullptr);
    // Equal rectangles alone would not show that the handler survived, so the region is clicked as
    // well.
    twtest::PageRegionAt(drawn[0])->onClick();
    EXPECT_EQ(ItemOverlayId, "pass-s4");
    ItemOverlayId.clear();

    // The number 1 counts as owned, which removes the button. A single paint follows, so a picture
    // kept from the old content would be caught by its leftover region.
    twtest::ReplaceDocs({{ContentDoc::BattlePass, R"({"item": {"id": "pass-s4"}, "owned": 1})"}});
    twtest::PaintFrame();
    EXPECT_TRUE(HitLayerOf(Layer::Page).empty());
    EXPECT_EQ(PageContentHeight(PageId::BattlePass), 882);
}

}  // namespace
