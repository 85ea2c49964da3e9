// The Zenith perks: the five-column group flow, equal rows, regions of cards off screen, the
// caches keyed by what they show, and the perk detail.
#include "pages/home/zenith_perks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "tests/pages/home/zenith_test_support.h"

namespace lodestar {
namespace {

using twtest::Member;
using twtest::ParsedJson;

// A group of n perks keyed prefix0, prefix1, ...
std::string Group(int n, const std::string& prefix) {
    std::string perks;
    for (int i = 0; i < n; ++i) {
        if (i) perks += ",";
        perks += "{\"key\":\"" + prefix + std::to_string(i) + "\",\"name\":\"Perk " + prefix +
                 std::to_string(i) + "\",\"line\":\"A short line.\"}";
    }
    return "{\"title\":\"Group " + prefix + "\",\"perks\":[" + perks + "]}";
}

class ZenithPerks : public twtest::ZenithTest {
  protected:
    void UseGroups(const std::string& groups, bool extras = false) {
        EditZenith([&](Json& z) {
            Member(z, "groups") = ParsedJson(groups);
            Member(z, "extrasLine") = ParsedJson(extras ? "\"Also: more.\"" : "\"\"");
        });
    }
    // Group cards as drawn: the bordered boxes inside the perks panel (a box crossing a tile edge
    // is drawn into both tiles: once here).
    std::vector<QRectF> GroupCards() {
        std::vector<QRectF> out;
        for (const PaintRecord& r : Recorded().Find(PaintOp::Fill, QStringLiteral("RoundRect"))) {
            if (r.color == 0x9903142C && std::find(out.begin(), out.end(), r.rect) == out.end())
                out.push_back(r.rect);
        }
        return out;
    }
};

TEST_F(ZenithPerks, GroupsFlowThroughFiveColumnsInEqualRows) {
    // Six perks fill a row and wrap inside their card; two more start a new row.
    UseGroups("[" + Group(6, "a") + "," + Group(2, "b") + "]");
    PaintRecorded();
    const float top = ZenithLayout.perksTop;
    // The sixth card sits on the second line of the first group, first column.
    const auto& page = HitLayerOf(Layer::Page);
    std::vector<QRectF> perkRegions;
    for (const HitRegion& r : page) {
        if (r.rect.y() >= top && r.rect.y() < ZenithLayout.shopTop) perkRegions.push_back(r.rect);
    }
    ASSERT_EQ(perkRegions.size(), 8u);
    EXPECT_FLOAT_EQ(float(perkRegions[5].x()), 34 + 14);
    EXPECT_NEAR(perkRegions[5].y(), perkRegions[0].bottom() + 12, 0.01);
    EXPECT_NEAR(perkRegions[0].width(), 227.2, 0.01);
    EXPECT_NEAR(perkRegions[6].width(), 218.2, 0.01);

    // The boxes as drawn with the whole section on screen (the second lies below the first
    // screen).
    PageScroll(PageId::Zenith) = top - 72;
    PaintRecorded();
    std::vector<QRectF> cards = GroupCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_FLOAT_EQ(float(cards[0].x()), 34);
    EXPECT_FLOAT_EQ(float(cards[0].y()), top + 76);
    EXPECT_NEAR(cards[0].width(), 5 * 231.2 + 4 * 14, 0.01);
    EXPECT_FLOAT_EQ(float(cards[1].x()), 34);
    EXPECT_NEAR(cards[1].y(), cards[0].bottom() + 14, 0.01);
    EXPECT_NEAR(cards[1].width(), 2 * 231.2 + 14, 0.01);
    PageScroll(PageId::Zenith) = 0;

    // Three and two share a row and are made equally tall, whatever their perks measure.
    UseGroups("[" + Group(3, "c") + "," + Group(2, "d") + "]");
    PaintRecorded();
    cards = GroupCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_FLOAT_EQ(float(cards[1].x()), 34 + 3 * 245.2f);
    EXPECT_FLOAT_EQ(float(cards[0].y()), float(cards[1].y()));
    EXPECT_FLOAT_EQ(float(cards[0].height()), float(cards[1].height()));
}

TEST_F(ZenithPerks, SectionHeightWithoutGroups) {
    for (bool extras : {false, true}) {
        UseGroups("[]", extras);
        twtest::PaintFrame();
        EXPECT_FLOAT_EQ(ZenithLayout.shopTop - ZenithLayout.perksTop - 14, extras ? 124 : 94);
    }
}

TEST_F(ZenithPerks, CardsOffScreenKeepTheirRegions) {
    PageScroll(PageId::Zenith) = 0;
    PaintRecorded();
    const auto& page = HitLayerOf(Layer::Page);
    std::size_t perkRegions = 0;
    for (const HitRegion& r : page) {
        if (r.rect.y() >= ZenithLayout.perksTop && r.rect.y() < ZenithLayout.shopTop) ++perkRegions;
    }
    EXPECT_EQ(perkRegions, 10u) << "every built-in perk, drawn or not";
    // Only the cards that meet the visible band were drawn.
    EXPECT_EQ(Recorded().FindText(QStringLiteral("MONTHLY C.A.S.K.")), nullptr);
}

// The perks and shop panels come from tiles: only those meeting the visible band are drawn, each
// with only what meets it, and the drawn tiles of a panel meet without gap or overlap.
TEST_F(ZenithPerks, SectionPanelsDrawOnlyTheirTilesOnScreen) {
    const QString extras = QStringLiteral(
        "Also: early access to the test server, members' chat colours and a seat at the monthly "
        "lantern parade.");
    // The shop's line (its title is also the top bar's tab).
    const QString shopLine = QStringLiteral(
        "Items for your game account, bought with US dollars on the game's site. They arrive in "
        "game within seconds.");
    PageScroll(PageId::Zenith) = 0;
    PaintRecorded();
    const float perksTop = ZenithLayout.perksTop;
    const float shopTop = ZenithLayout.shopTop;
    struct Case {
        const char* name;
        float scroll;
        std::vector<QString> drawn;
        std::vector<QString> notDrawn;
    };
    const Case cases[] = {
        {"top",
         0,
         {QStringLiteral("WHAT YOU GET"), QStringLiteral("EXPLORE MORE"),
          QStringLiteral("PLAY YOUR WAY")},
         {QStringLiteral("KEEP FOREVER"), QStringLiteral("FASTER PROGRESS"), extras, shopLine}},
        {"perks",
         perksTop - 72,
         {QStringLiteral("WHAT YOU GET"), QStringLiteral("EXPLORE MORE"),
          QStringLiteral("KEEP FOREVER"), QStringLiteral("FASTER PROGRESS"), extras},
         {}},
        {"shop",
         shopTop - 72,
         {shopLine},
         {QStringLiteral("WHAT YOU GET"), QStringLiteral("KEEP FOREVER"), extras}},
        {"shop grid", shopTop + 500, {}, {shopLine, QStringLiteral("WHAT YOU GET")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageScroll(PageId::Zenith) = c.scroll;
        PaintRecorded();
        for (const QString& text : c.drawn)
            EXPECT_NE(Recorded().FindText(text), nullptr) << text.toStdString();
        for (const QString& text : c.notDrawn)
            EXPECT_EQ(Recorded().FindText(text), nullptr) << text.toStdString();

        // The tiles this cold paint rendered, from their cache keys (...|offset|1288xHEIGHT,
        // the offset in whole units below the panel's glow room), and where they were drawn.
        const PageBand band{c.scroll + 60, c.scroll + 820};
        struct Panel {
            std::string prefix;
            float top, bottom;  // the glow room's
        };
        const Panel panels[] = {
            {"perks-chrome|", perksTop - 16, shopTop - 14 + 16},
            {"shop-chrome|open|", shopTop - 16, PageContentHeight(PageId::Zenith)}};
        for (const Panel& panel : panels) {
            std::vector<std::pair<double, double>> tiles;
            for (const std::string& key : RenderCacheKeys()) {
                if (key.rfind(panel.prefix, 0) != 0) continue;
                const std::size_t size = key.rfind('|');
                const std::size_t offset = key.rfind('|', size - 1);
                tiles.emplace_back(std::stod(key.substr(offset + 1, size - offset - 1)),
                                   std::stod(key.substr(key.find('x', size) + 1)));
            }
            std::sort(tiles.begin(), tiles.end());
            // A panel whose glow alone would show is left out.
            EXPECT_EQ(!tiles.empty(), panel.top + 16 < band.bottom && panel.bottom - 16 > band.top)
                << panel.prefix;
            if (tiles.empty()) continue;
            // Together they cover the panel's part on screen, without gap or overlap, each
            // one on screen and drawn at its place (on whole pixels: within half a unit).
            EXPECT_LE(panel.top + tiles.front().first, std::max(band.top, panel.top));
            const auto& [lastOffset, lastHeight] = tiles.back();
            EXPECT_GE(panel.top + lastOffset + lastHeight,
                      std::min(band.bottom, panel.bottom) - 0.5);
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const auto& [offset, height] = tiles[i];
                if (i > 0) {
                    EXPECT_EQ(offset, tiles[i - 1].first + tiles[i - 1].second);
                }
                EXPECT_LE(height, 256);
                EXPECT_LT(panel.top + offset, band.bottom);
                EXPECT_GT(panel.top + offset + height, band.top);
                bool drawn = false;
                for (const PaintRecord& r : Recorded().Find(PaintOp::Image)) {
                    drawn |= std::abs(r.rect.x() - -4) < 0.01 &&
                             std::abs(r.rect.width() - 1288) < 0.01 &&
                             std::abs(r.rect.y() - (panel.top + offset)) <= 0.5 &&
                             std::abs(r.rect.height() - height) <= 0.5;
                }
                EXPECT_TRUE(drawn) << panel.prefix << offset;
            }
        }
    }
    PageScroll(PageId::Zenith) = 0;
}

// Perks sharing a key, or without one, are drawn and measured apart; the detail still opens
// the first of them.
TEST_F(ZenithPerks, CachesFollowWhatEachCardShows) {
    UseGroups(
        "[{\"title\":\"G\",\"perks\":["
        "{\"key\":\"same\",\"name\":\"First\",\"line\":\"one\",\"detail\":\"first detail\"},"
        "{\"key\":\"same\",\"name\":\"Second\",\"line\":\"a much longer line that wraps onto a "
        "second line of the card and then some more\",\"detail\":\"second detail\"},"
        "{\"name\":\"Keyless A\"},{\"name\":\"Keyless B\"}]}]");
    PageScroll(PageId::Zenith) = 72 + 423;
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("FIRST")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral("SECOND")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral("KEYLESS A")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral("KEYLESS B")), nullptr);
    std::size_t perkRenders = 0;
    for (const std::string& k : RenderCacheKeys()) perkRenders += k.rfind("perk|", 0) == 0;
    EXPECT_EQ(perkRenders, 4u);

    const float perkY = ZenithLayout.perksTop + 76 + 58 + 10;
    const float secondX = 34 + 14 + 225.7f + 12 + 10;
    EXPECT_EQ(ClickPage(secondX, perkY), Action::Repaint);
    EXPECT_EQ(ZenithState.selectedPerkKey, "same");
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("first detail")), nullptr);
}

TEST_F(ZenithPerks, DetailModalRegionsAndClosing) {
    ZenithState.selectedPerkKey = "ferry";
    PaintRecorded();
    EXPECT_NE(Recorded().FindText(QStringLiteral("NIGHT FERRY")), nullptr);
    EXPECT_NE(Recorded().FindText(QStringLiteral("EXPLORE MORE")), nullptr);
    const auto& modal = HitLayerOf(Layer::Modal);
    ASSERT_EQ(modal.size(), 3u);
    EXPECT_TRUE(twtest::SameRect(modal[0].rect, QRectF(1010, 319.5, 26, 26)));
    EXPECT_TRUE(twtest::SameRect(modal[1].rect, QRectF(230, 305.5, 820, 269)));
    EXPECT_TRUE(twtest::SameRect(modal[2].rect, QRectF(0, 60, 1280, 820)));
    EXPECT_EQ(HitTestClick(600, 400), Action::None) << "the panel swallows clicks";
    EXPECT_FALSE(ZenithState.selectedPerkKey.empty());
    EXPECT_EQ(HitTestClick(20, 20), Action::None) << "the top bar is not reached";
    EXPECT_EQ(HitTestClick(100, 700), Action::Repaint);
    EXPECT_TRUE(ZenithState.selectedPerkKey.empty());

    // A key that names no perk closes the detail at the next paint.
    ZenithState.selectedPerkKey = "gone";
    twtest::PaintFrame();
    EXPECT_TRUE(ZenithState.selectedPerkKey.empty());
    EXPECT_TRUE(HitLayerOf(Layer::Modal).empty());
}

TEST_F(ZenithPerks, LongDetailStopsAtNineLines) {
    std::string detail;
    for (int i = 0; i < 120; ++i) detail += "word" + std::to_string(i) + " ";
    EditZenith([&](Json& z) {
        Json& gardens = Member(Member(z, "groups").items[0], "perks").items[0];
        Member(gardens, "detail") = ParsedJson("\"" + detail + "\"");
    });
    ZenithState.selectedPerkKey = "gardens";
    PaintRecorded();
    const PaintRecord* text = nullptr;
    for (const PaintRecord& r : Recorded().Find(PaintOp::Text)) {
        if (r.text.startsWith(QStringLiteral("word0 "))) text = &r;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->shown.count(QLatin1Char('\n')) + 1, 9);
    EXPECT_TRUE(text->shown.endsWith(QChar(0x2026))) << text->shown.toStdString();
}

}  // namespace
}  // namespace lodestar
