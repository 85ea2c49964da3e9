// The showcase's place card measured and drawn by one routine, its sections and gaps, and the
// level-range text.
#include "pages/home/place_card.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "tests/pages/home/dlc_content_fixture.h"
#include "window/content/content.h"

namespace {

using namespace lodestar;

// Any JSON value (the content parser takes whole documents only).
Json Parse(const std::string& text) {
    // The text is wrapped as the member "v" of a document and taken out again. The result is
    // returned by value, so it outlives the local document.
    Json j;
    EXPECT_TRUE(ParseContentJson(R"({"v": )" + text + "}", j)) << text;
    return j.Get("v");
}

// Gives the text of a place with a name and a description, plus further members. The comma is
// added only when there are some, since JSON allows none before the closing brace. Callers pass
// the result to Parse.
std::string Place(const std::string& fields) {
    return R"({"name": "Cinder Gate", "about": "A gate of black basalt.")" +
           (fields.empty() ? std::string() : ", " + fields) + "}";
}

class PlaceCardTest : public twtest::PageTest {
  protected:
    // Height measured, height drawn, and what drawing recorded.
    struct Card {
        float measured = 0;
        float drawn = 0;
        PaintRecording records;
        bool measureDrewNothing = false;
    };
    // Runs the same routine twice with equal arguments, first measuring, then drawing. The result
    // is a height and not a bottom edge: a place without keys gives 38 although the card is placed
    // at 100. The image is neither filled nor read, as the checks use only the recorder.
    Card Lay(const Json& place) {
        QImage image(1280, 1600, QImage::Format_ARGB32_Premultiplied);
        QPainter g(&image);
        // Links one person's name to an icon key. Any other name in these tests has no icon to
        // find here.
        PlaceCardContext context{g, {{"Ashkeeper Sol", "person_ashkeeper_sol"}}};
        Card card;
        {
            // The measuring recorder lives in its own block, so it is gone before the drawing one
            // starts and neither sees the other's records.
            ScopedPaintRecording measuring;
            card.measured = DrawPlaceCard(context, place, 530, 100, 714, false);
            card.measureDrewNothing = measuring.recording().records().empty();
        }
        ScopedPaintRecording drawing;
        card.drawn = DrawPlaceCard(context, place, 530, 100, 714, true);
        card.records = drawing.recording();
        return card;
    }
};

TEST_F(PlaceCardTest, MeasuringGivesTheDrawnHeightAndDrawsNothing) {
    std::vector<std::string> places = {
        Place(""),
        Place(R"("levels": [30, 33], "missions": 8)"),
        Place(R"("people": [{"name": "Ashkeeper Sol", "count": 1}, {"name": "Nobody"}],
                 "enemies": [{"name": "Cinder Imp", "count": 24, "icon": "enemy_cinder_imp"}])"),
        Place(R"("eggs": [{"name": "Ember O.R.B.", "count": 2}],
                 "services": [{"name": "Anvil", "count": 4}, {"name": "Lamp post"}])"),
        Place(R"("levels": [1, 2, 3], "missions": 0, "eggs": [])"),
        "\"not a place\"",
        "{}",
    };
    // Every built-in place too.
    const Json& builtin = GetContentDoc(ContentDoc::Showcase).Get("places");
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_GE(builtin.Size(), 4u);
    for (const Json& place : builtin.items) {
        const Card card = Lay(place);
        // Exact equality of floats is fair here, because both runs add up the same steps in the
        // same order. A height calculated separately could differ in the last bits.
        EXPECT_EQ(card.measured, card.drawn);
        EXPECT_TRUE(card.measureDrewNothing);
        // Rules out that the two heights agree merely because nothing was laid out.
        EXPECT_GT(card.drawn, 100);
    }
    for (const std::string& text : places) {
        SCOPED_TRACE(text);
        const Card card = Lay(Parse(text));
        EXPECT_EQ(card.measured, card.drawn);
        EXPECT_TRUE(card.measureDrewNothing);
    }
    // No keys at all: the name's gap, the pill's room and the description's gap.
    EXPECT_EQ(Lay(Parse("\"not a place\"")).drawn, 38);
    EXPECT_EQ(Lay(Parse("{}")).drawn, 38);
}

TEST_F(PlaceCardTest, LevelPillOnlyForTwoValuesWhileItsRoomAlwaysStays) {
    struct Case {
        const char* levels;
        const char* pill;  // nullptr: none
    };
    // The pill needs exactly two values, and equal ones collapse to a single level. Three values
    // give no pill, although FormatLevelRange does return a text for them.
    const Case cases[] = {
        {"[25, 25]", "LEVEL 25"},  {"[25, 36]", "LEVELS 25–36"}, {"[25]", nullptr},
        {"[25, 36, 40]", nullptr}, {"\"25-36\"", nullptr},
    };
    const float plain = Lay(Parse(Place(""))).drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const Card card = Lay(Parse(Place(std::string(R"("levels": )") + c.levels)));
        // The height is the same with and without a pill, so what lies below keeps its place from
        // one card to the next.
        EXPECT_EQ(card.drawn, plain);
        const auto pills = card.records.Find(PaintOp::Widget, "TagPill");
        if (c.pill) {
            ASSERT_EQ(pills.size(), 1u);
            EXPECT_EQ(pills[0].text, QString::fromUtf8(c.pill));
            EXPECT_EQ(pills[0].rect.x(), 530);
        } else {
            EXPECT_TRUE(pills.empty());
        }
    }
}

TEST_F(PlaceCardTest, SectionsShowTheirEntriesAndTakeRoomOnlyWhenTheyHaveSome) {
    const float plain = Lay(Parse(Place(""))).drawn;

    // Eight people: six chips and the rest counted; icons from the showcase's people.
    std::string people;
    // Person 0 carries the one name that has an icon, person 1 the count 47, and the others count
    // 1, so a single card covers icons, multipliers and the limit of six.
    for (int i = 0; i < 8; ++i) {
        people += std::string(i ? "," : "") + R"({"name": ")" +
                  (i == 0 ? std::string("Ashkeeper Sol") : "Person " + std::to_string(i)) +
                  R"(", "count": )" + (i == 1 ? "47" : "1") + "}";
    }
    const Card crowd = Lay(Parse(Place(R"("people": [)" + people + "]")));
    EXPECT_EQ(crowd.records.Find(PaintOp::Widget, "RewardChip").size(), 6u);
    EXPECT_NE(crowd.records.FindText("and 2 more"), nullptr);
    EXPECT_NE(crowd.records.FindText("YOU MEET"), nullptr);
    EXPECT_NE(crowd.records.FindText(QString::fromUtf8(" ×47")), nullptr);
    // A count of 1 is left out: a multiplier appears only from 2 on.
    EXPECT_EQ(crowd.records.FindText(QString::fromUtf8(" ×1")), nullptr);
    const auto icons = crowd.records.Find(PaintOp::Widget, "Icon");
    // Six chips are shown but only one has an icon, so a name without one still gets its chip.
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].text, "person_ashkeeper_sol");
    EXPECT_GT(crowd.drawn, plain);
    // Chips start in the 92-unit label column.
    EXPECT_EQ(crowd.records.Find(PaintOp::Widget, "RewardChip")[0].rect.x(), 530 + 92);

    // Missions: none for 0 or missing, a 26-unit line otherwise.
    EXPECT_EQ(Lay(Parse(Place(R"("missions": 0)"))).drawn, plain);
    const Card missions = Lay(Parse(Place(R"("missions": 1234)")));
    // The line takes the same 26 units whatever the number is; the digits are only grouped, 1234
    // as "1,234".
    EXPECT_EQ(missions.drawn, plain + 26);
    ASSERT_NE(missions.records.FindText("1,234 start here"), nullptr);
    // 622 is the card's left edge 530 plus the 92 of the label column, the same start as the
    // chips.
    EXPECT_EQ(missions.records.FindText("1,234 start here")->rect.x(), 622);

    // An empty list draws no section and keeps no gap.
    const Card eggs = Lay(Parse(Place(R"("eggs": [], "people": [], "enemies": [])")));
    // Lists that are present but empty must count as missing, or the card would grow by gaps with
    // nothing between them.
    EXPECT_EQ(eggs.drawn, plain);
    EXPECT_EQ(eggs.records.FindText("O.R.B.S"), nullptr);
    const Card someEggs = Lay(Parse(Place(R"("eggs": [{"name": "Ember O.R.B.", "count": 3}])")));
    EXPECT_NE(someEggs.records.FindText("O.R.B.S"), nullptr);
    EXPECT_NE(someEggs.records.FindText(QString::fromUtf8(" ×3")), nullptr);

    struct Services {
        const char* list;
        const char* line;
    };
    // Services are joined into one text with middle dots, unlike people, who get chips. A count
    // that is 1 or missing adds no multiplier.
    const Services services[] = {
        {R"([{"name": "Vendor", "count": 1}, {"name": "Healer"}])", "Vendor · Healer"},
        {R"([{"name": "Anvil", "count": 3}])", "Anvil ×3"},
        {R"([{"name": "Anvil", "count": 4}, {"name": "Bank window", "count": 1}])",
         "Anvil ×4 · Bank window"},
    };
    for (const Services& s : services) {
        SCOPED_TRACE(s.list);
        const Card card = Lay(Parse(Place(std::string(R"("services": )") + s.list)));
        const PaintRecord* line = card.records.FindText(QString::fromUtf8(s.line));
        // On failure the recorded texts are printed, which shows at once how the line was really
        // composed.
        ASSERT_NE(line, nullptr) << card.records.Texts().join("|").toStdString();
        EXPECT_EQ(line->rect.x(), 622);
        EXPECT_NE(card.records.FindText("SERVICES"), nullptr);
        EXPECT_GT(card.drawn, plain + 6);
    }
    EXPECT_EQ(Lay(Parse(Place(R"("services": [])"))).drawn, plain);
}

TEST(FormatLevelRange, TextOfALevelRange) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Ends are rounded with halves away from zero: 25.5 gives 26 and -2.5 gives -3. Fewer than two
    // values give an empty text, and a value that is no number reads as 0. Equal ends use the
    // singular, which is also how the object with two members comes to "Level 0".
    const Case cases[] = {
        {"null", ""},
        {"30", ""},
        {"\"30-45\"", ""},
        {"[]", ""},
        {"[30]", ""},
        {"[25, 25]", "Level 25"},
        {"[25, 36]", "Levels 25–36"},
        {"[25.5, 36.4]", "Levels 26–36"},
        {"[-2.5, 0]", "Levels -3–0"},
        {"[\"a\", 3]", "Levels 0–3"},
        // Only the first two values count; an Object has no elements, so both ends read 0.
        {"[1, 2, 3]", "Levels 1–2"},
        {R"({"low": 25, "high": 36})", "Level 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLevelRange(Parse(c.json)).toStdString(), c.text) << c.json;
    }
}

}  // namespace
