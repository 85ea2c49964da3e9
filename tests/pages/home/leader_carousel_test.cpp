// The leader cards of small players documents, the carousel's blend and timing, and the click
// that opens the economy page on the shown card's board.
#include "pages/home/leader_carousel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/pages/home/home_test_support.h"
#include "window/toolkit/render_cache.h"

namespace {

using namespace lodestar;
using twtest::HomePageTest;

// Each card becomes one line of board key, name, value and image key, joined by bars. Comparing
// the whole string therefore checks the count, the order and the contents of the cards at once. An
// empty list gives an empty string, and a missing name leaves two bars side by side, as in
// "level||Level 0|nano_0".
std::string Describe(const std::vector<LeaderCard>& cards) {
    std::string s;
    for (const LeaderCard& c : cards) {
        s += c.boardKey + "|" + c.playerName.toStdString() + "|" + c.valueText.toStdString() + "|" +
             c.imageKey + "\n";
    }
    return s;
}

TEST_F(HomePageTest, BuiltInPlayersGiveFourCardsInBoardOrder) {
    const std::vector<LeaderCard>& cards = LeaderCards();
    ASSERT_EQ(cards.size(), 4u);
    // The third line is built from the card itself, so this comparison accepts whatever name and
    // number it holds; only its title and its " kills" ending are checked below.
    EXPECT_EQ(Describe(cards),
              "level|Baxter Moth|Level 42|nano_2\n"
              "worth|Wrenna Quickfuse|391,028 zorins|nano_1\n" +
                  Describe({cards[2]}) + "hours|Pim Lanternfly|978 hours|nano_5\n");
    EXPECT_EQ(cards[0].title, QStringLiteral("Highest level"));
    EXPECT_EQ(cards[1].title, QStringLiteral("Highest net worth"));
    EXPECT_EQ(cards[2].title, QStringLiteral("Most kills"));
    EXPECT_EQ(cards[3].title, QStringLiteral("Most hours played"));
    EXPECT_TRUE(cards[2].valueText.endsWith(QStringLiteral(" kills")));
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct PlayersCase {
    const char* name;
    const char* players;  // the "players" and "boards" members of the document
    const char* cards;    // board|name|value|image lines
};

class LeaderCardsOf : public HomePageTest, public ::testing::WithParamInterface<PlayersCase> {};

TEST_P(LeaderCardsOf, SmallPlayersDocuments) {
    // The case's members are spliced into an object behind "totals", so they must not end in a
    // comma. PublishDocument also pins the snapshot, which makes LeaderCards see the new document
    // without a paint in between.
    twtest::PublishDocument(ContentDoc::Players, std::string("{\"totals\": {\"players\": 3}, ") +
                                                     GetParam().players + "}");
    EXPECT_EQ(Describe(LeaderCards()), GetParam().cards);
}

// Lines come in the fixed order level, worth, kills, hours, whatever order the document has. Ids
// are rounded on both sides before they are matched: player 2.5 becomes 3, and so do the board
// entries 3.4 and 2.6. Level 2.5 rounds up to 3, while hours 12.5 become 12, because hours follow
// printf's rounding to even. A board given as an object counts by its first value. In the case
// without ids, "x", Gil and the bare 4 all read as id 0; the later entry wins, so the card has no
// name.
INSTANTIATE_TEST_SUITE_P(
    Documents, LeaderCardsOf,
    ::testing::Values(
        PlayersCase{"LaterDuplicateWins",
                    R"("players": [{"id": 7, "name": "Ada", "level": 3, "nano": 4},
                                   {"id": 7, "name": "Bo", "level": 9, "nano": 5}],
                       "boards": {"level": [7]})",
                    "level|Bo|Level 9|nano_5\n"},
        PlayersCase{"IdsAndValuesAreRounded",
                    R"("players": [{"id": 2.5, "name": "Cy", "level": 2.5, "worth": 1234567.5,
                                    "kills": 1, "hours": 12.5, "nano": 1.6}],
                       "boards": {"level": [3.4], "worth": [2.6], "kills": [3], "hours": [3]})",
                    "level|Cy|Level 3|nano_2\nworth|Cy|1,234,568 zorins|nano_2\n"
                    "kills|Cy|1 kill|nano_2\nhours|Cy|12 hours|nano_2\n"},
        PlayersCase{"BoardsAsObjects",
                    R"("players": [{"id": 1, "name": "Di", "kills": 1234567},
                                   {"id": 2, "name": "Ed", "kills": 0}],
                       "boards": {"kills": {"first": 2, "second": 1}, "level": {"x": 1}})",
                    "level|Di|Level 0|nano_0\nkills|Ed|0 kills|nano_0\n"},
        PlayersCase{"MissingNameAndNumbers",
                    R"("players": [{"id": 5, "level": "high", "worth": null}],
                       "boards": {"level": [5], "worth": [5]})",
                    "level||Level 0|nano_0\nworth||0 zorins|nano_0\n"},
        PlayersCase{"BoardsThatNameNobody",
                    R"("players": [{"id": 1, "name": "Fay"}, "not a player"],
                       "boards": {"level": [], "worth": {}, "kills": "1", "hours": [99]})",
                    ""},
        PlayersCase{"PlayersWithoutIdsAreIdZero",
                    R"("players": [{"name": "Gil"}, 4], "boards": {"level": ["x"]})",
                    "level||Level 0|nano_0\n"},
        PlayersCase{"NoPlayersArray", R"("players": {"id": 1}, "boards": {"level": [1]})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeaderCardValues, HoursOfAnyLengthAreFormattedWhole) {
    // The halves show rounding to even: 12.5 gives 12 and 13.5 gives 14. The last value is the
    // lowest double, with 309 digits and a sign, which still fits the 512 characters below.
    for (const double hours : {0.0, 12.5, 13.5, 977.6, -3.7, 1e300, -1.7976931348623157e308}) {
        std::vector<char> expected(512);  // room for the longest double
        std::snprintf(expected.data(), expected.size(), "%.0f hours", hours);
        EXPECT_EQ(FormatHours(hours).toStdString(), std::string(expected.data()));
    }
    // 1e300 has 301 digits before " hours" is added, so a result cut to a fixed short buffer fails
    // here even if both sides were cut alike.
    EXPECT_GT(FormatHours(1e300).size(), 300);
}

TEST_F(HomePageTest, CardsFollowThePinnedSnapshot) {
    ASSERT_EQ(LeaderCards().size(), 4u);
    // The hash is copied before the new document is published, as the later call answers for the
    // new one.
    const std::string builtInHash = PlayersHashText();
    twtest::PublishDocument(ContentDoc::Players,
                            R"({"players": [{"id": 1, "name": "Hal"}], "boards": {"hours": [1]}})");
    ASSERT_EQ(LeaderCards().size(), 1u);
    EXPECT_EQ(LeaderCards()[0].playerName, QStringLiteral("Hal"));
    // The hash is part of the cards' render cache keys. If it stayed the same, pictures of the old
    // players would be found under the new cards' keys.
    EXPECT_NE(PlayersHashText(), builtInHash);
}

TEST_F(HomePageTest, LeaderClickOpensTheEconomyOnTheShownBoard) {
    // 6 modulo 4 is 2, the kills card, and the 5 below gives 1, the worth card. The click must
    // follow the first of them.
    HomeCarousel.leaderSlideIndex = 6;  // past the four cards: taken modulo their count
    HomeCarousel.previousLeaderSlideIndex = 5;
    // An item overlay left open would cover the economy page, so the click has to clear this id as
    // well.
    ItemOverlayId = "abc";
    twtest::PaintHome(twtest::HomeView(1));
    EXPECT_EQ(twtest::ClickPage(100, 700), Action::Repaint);
    EXPECT_EQ(CurrentPage(), PageId::Economy);
    EXPECT_EQ(LeaderboardMetric, "kills");  // the incoming card of the transition
    EXPECT_TRUE(ItemOverlayId.empty());

    // A snapshot without cards pinned between the paint and the click: the board stays.
    SetPage(PageId::Home);
    LeaderboardMetric = "worth";
    twtest::PaintHome(twtest::HomeView(1));
    const HitRegion* card = twtest::RegionAt(QRectF(12, 686, 313, 120));
    ASSERT_NE(card, nullptr);
    // The region from the paint is called after the cards are gone. The handler must look the card
    // up at the click and cope with an empty list, where taking the index modulo the count would
    // divide by zero. A board remembered from the paint would set "kills" here.
    twtest::PublishDocument(ContentDoc::Players, R"({"totals": {}, "players": []})");
    EXPECT_EQ(card->onClick(), Action::Repaint);
    EXPECT_EQ(LeaderboardMetric, "worth");
    EXPECT_EQ(CurrentPage(), PageId::Economy);
}

// Images the carousel drew, with their top edges.
std::vector<double> CarouselImageTops(const PaintRecording& rec) {
    std::vector<double> tops;
    for (const PaintRecord& r : rec.Find(PaintOp::Image, QStringLiteral("PixelAligned"))) {
        // The left edge and width single out the carousel's pictures from other pixel-aligned
        // images. The tops keep the order of drawing, outgoing card first.
        if (r.rect.x() == 26 && r.rect.width() == 285) tops.push_back(r.rect.y());
    }
    return tops;
}

TEST_F(HomePageTest, CarouselBlendsTwoCachedCardsThroughATransition) {
    // The slide began 0.375 s ago, and 0.375 / 0.6 = 0.625. Smoothstep gives 3 x 0.625² - 2 x
    // 0.625³ = 0.68359375, the factor used in the expected tops.
    AnimationTime = 48;
    HomeCarousel.previousLeaderSlideIndex = 0;
    HomeCarousel.leaderSlideIndex = 1;
    HomeCarousel.leaderSwitchTime = 47.625f;  // 0.625 of the 0.6 s slide
    ScopedPaintRecording rec;
    twtest::PaintHome(twtest::HomeView(1));
    // Eased 0.684: the outgoing card 5.47 up, the incoming one 2.53 below its place.
    const std::vector<double> tops = CarouselImageTops(rec.recording());
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_NEAR(tops[0], 754 - 8 * 0.68359375, 0.01);
    EXPECT_NEAR(tops[1], 754 + 8 * (1 - 0.68359375), 0.01);
    EXPECT_EQ(LeaderLiveValue(), 37);
    const std::string hash = PlayersHashText();
    // Each card has its own picture, keyed by index, document hash and size, so the blend only
    // moves and fades two finished pictures.
    EXPECT_TRUE(RenderCacheHas("leader|0|" + hash + "|285x42"));
    EXPECT_TRUE(RenderCacheHas("leader|1|" + hash + "|285x42"));

    // Eight seconds after the switch the 0.6 s slide is long over, so one card remains, exactly at
    // its resting place.
    HomeCarousel.leaderSwitchTime = 40;
    ScopedPaintRecording settled;
    twtest::PaintHome(twtest::HomeView(1));
    EXPECT_EQ(CarouselImageTops(settled.recording()), (std::vector<double>{754}));
    EXPECT_EQ(LeaderLiveValue(), 1001);
}

class CarouselTicks : public HomePageTest {
  protected:
    void SetUp() override {
        HomePageTest::SetUp();
        // The setting is cached, so the cache must be reset after each change of the variable:
        // here to let the steps run, and in TearDown to keep later tests from inheriting running
        // animations.
        setenv("TW_ANIMATIONS", "1", 1);
        ResetAnimationsEnabledCache();
        twtest::PaintHome(twtest::HomeView(1));
        Tick();  // the first running step restarts the banner's timer
    }
    void TearDown() override {
        unsetenv("TW_ANIMATIONS");
        ResetAnimationsEnabledCache();
        HomePageTest::TearDown();
    }
    // One animation step of about 50 ms.
    void Tick() {
        std::vector<QRectF> dirty;
        // Backdating the last tick gives the step its 50 ms without sleeping. The dirty rectangles
        // are collected but not checked.
        LastTickTime = TickCount() - 50;
        TickAnimations(dirty, true);
    }
};

TEST_F(CarouselTicks, LeaderCardHoldsWhileTheRegionCardIsHovered) {
    HomeCarousels& c = HomeCarousel;
    c.leaderSwitchTime = AnimationTime - 9;  // due for the next card
    HoverKey = "ward";
    Tick();
    EXPECT_EQ(c.leaderSlideIndex, 0u);
    // The step moves AnimationTime on, so the difference stays 9 only if the switch time is pushed
    // forward by the same amount.
    EXPECT_NEAR(AnimationTime - c.leaderSwitchTime, 9, 0.001);  // the 8 s count stands still
    HoverKey.clear();
    // The held count is still past 8 s, so the first step without the hover changes the card at
    // once.
    Tick();
    EXPECT_EQ(c.leaderSlideIndex, 1u);
    EXPECT_EQ(c.previousLeaderSlideIndex, 0u);

    // Hovering in the middle of the slide lets it finish.
    c.leaderSwitchTime = AnimationTime - 0.3f;
    const float before = c.leaderSwitchTime;
    HoverKey = "ward";
    Tick();
    // Half of the slide is done at 0.3 s. Pushing the switch time along here, as in the hold,
    // would freeze both cards half blended.
    EXPECT_EQ(c.leaderSwitchTime, before);
}

TEST_F(CarouselTicks, BannerHoldsWhileHovered) {
    HomeCarousels& c = HomeCarousel;
    // Five seconds are past the banner's hold, as the switch in the first step after the hover
    // shows.
    c.bannerSwitchTime = AnimationTime - 5;
    HoverKey = "banner";
    Tick();
    EXPECT_EQ(c.bannerIndex, 0u);
    HoverKey.clear();
    Tick();
    EXPECT_EQ(c.bannerIndex, 1u);
    EXPECT_EQ(c.previousBannerIndex, 0u);
}

}  // namespace
