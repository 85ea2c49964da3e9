// The calendar page with an injected clock and time zone.
#include "pages/data/calendar_page.h"

#include <gtest/gtest.h>

#include "tests/pages/data/data_test_support.h"
#include "window/content/format_core.h"

namespace {

using namespace lodestar;

// The document's own "today" of 1999 must have no effect, since the expected texts follow the
// injected clock. December holds nine events: three out, three coming and three ends; Night market
// falls in January.
constexpr const char* kCalendar = R"({"today":"1999-01-01",
  "out":[{"date":"2026-12-18","title":"Lantern festival","kind":"Quest"},
         {"date":"2026-12-18","title":"Beanie","kind":"Item"},
         {"date":"2026-12-02","title":"Old pack","kind":"DLC"}],
  "coming":[{"date":"2026-12-10","title":"Late entry","kind":"Planned"},
            {"date":"2026-12-21","title":"Snowball fight","kind":"Quest","brings":"Tokens."},
            {"date":"2026-12-21","title":"Sled","kind":"Skin"},
            {"date":"2027-01-02","title":"Night market","kind":"Mystery item"}],
  "ends":[{"date":"2026-12-21","title":"Crown leaves","kind":"Exclusive ends"},
          {"date":"2026-12-21","title":"Cap leaves","kind":"Exclusive ends"},
          {"date":"2026-12-21","title":"Ring leaves","kind":"Exclusive ends"}],
  "seasons":[{"starts":"2026-12-03","ends":"2026-12-05"}]})";

// Unix seconds of a UTC date and hour.
std::int64_t UnixOf(int y, int m, int d, int hour) {
    // Widened before multiplying, because seconds after January 2038 no longer fit in 32 bits.
    // December 20, 2026 at 12 is day 20807, giving 1797768000.
    return std::int64_t(DaysFromCivil(y, m, d)) * 86400 + hour * 3600;
}

class CalendarPageTest : public twtest::PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // Noon with no offset makes today Sunday, December 20, far from midnight on either side.
        SetClock(UnixOf(2026, 12, 20, 12), 0);
        twtest::PublishDocs({{ContentDoc::Calendar, kCalendar}});
        GoToCalendar();
    }
    void TearDown() override {
        // The clock outlives the fixture, so it is put back here, or later tests in this process
        // would keep the fixed time.
        ResetFormatClock();
        PageTest::TearDown();
    }
    static void SetClock(std::int64_t now, std::int64_t offset) {
        // The offset is in seconds east of UTC and ignores the moment asked about, so no daylight
        // saving change comes into play.
        SetFormatClock({[now] { return now; }, [offset](std::int64_t) { return offset; }});
    }
    // Day cells are the Page regions 86 high.
    static std::vector<HitRegion> Cells() {
        std::vector<HitRegion> out;
        for (const HitRegion& r : HitLayerOf(Layer::Page)) {
            // Height is the only mark of a day cell here. If the page's cell height changes, this
            // number must follow, or the list is empty and tests that index it read past its end.
            if (r.rect.height() == 86) out.push_back(r);
        }
        return out;
    }
};

// Weeks start on Monday, so the rows are the days before the first plus the month's length,
// divided by 7 and rounded up. December 2026 has 1 + 31 = 32, so 5 rows; August 2027 has 6 + 31 =
// 37, so 6.
TEST_F(CalendarPageTest, WeeksOfShownMonths) {
    const std::int32_t today = DaysFromCivil(2026, 12, 20);
    const struct {
        int offset;
        std::int64_t year;
        // Counted from 0, so 11 is December. Offset -12 stays on 11 and steps back a year, while
        // -11 lands on 0, January 2026.
        int month;
        int weeks;
    } cases[] = {
        {0, 2026, 11, 5},  // December 2026: starts Tuesday, 31 days
        {2, 2027, 1, 4},   // February 2027: starts Monday, 28 days
        {8, 2027, 7, 6},   // August 2027: starts Sunday, 31 days
        {-12, 2025, 11, 5}, {-11, 2026, 0, 5}, {-13, 2025, 10, 5},
    };
    for (const auto& c : cases) {
        const ShownMonth m = ComputeShownMonth(today, c.offset);
        EXPECT_EQ(m.year, c.year) << c.offset;
        EXPECT_EQ(m.monthIndex, c.month) << c.offset;
        EXPECT_EQ(m.weeks, c.weeks) << c.offset;
    }
}

TEST_F(CalendarPageTest, GridChipsListsAndRelativeTexts) {
    const PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec,
                                "Today is Sun, Dec 20, 2026. Releases, plans, the battle pass "
                                "season and last days, month by month."));
    EXPECT_TRUE(twtest::HasText(rec, "DECEMBER 2026"));
    EXPECT_TRUE(twtest::HasText(rec, "‹ November"));
    EXPECT_TRUE(twtest::HasText(rec, "January ›"));
    EXPECT_TRUE(twtest::HasText(rec, "9 events this month"));
    // Two of the five are shown as chips and the rest are counted.
    EXPECT_TRUE(twtest::HasText(rec, "+3 more"));      // five events on Dec 21
    EXPECT_TRUE(twtest::HasText(rec, "in -10 days"));  // a coming entry already past
    EXPECT_TRUE(twtest::HasText(rec, "tomorrow"));
    EXPECT_TRUE(twtest::HasText(rec, "in 13 days"));
    EXPECT_TRUE(twtest::HasText(rec, "out since 2 days ago"));
    EXPECT_EQ(twtest::CountText(rec, "Fri, Dec 18, 2026"), 1);  // one header for the shared date
    EXPECT_TRUE(twtest::HasText(rec, "Tokens."));
    EXPECT_FALSE(twtest::HasText(rec, "Cap leaves"));  // "ends" entries are in neither list
    // Five weeks of seven days, including the days of neighbouring months.
    EXPECT_EQ(Cells().size(), 35u);
    // The season bar lies on Dec 3, 4 and 5 only.
    int bars = 0;
    // Each comparison adds 0 or 1; the season bar is recognised by its height of 5.
    for (const PaintRecord& r : rec.Find(PaintOp::Gradient)) bars += r.rect.height() == 5;
    EXPECT_EQ(bars, 3);
    // Today: gold frame with a glow.
    int gold = 0;
    for (const PaintRecord& r : rec.Find(PaintOp::Stroke))
        gold += r.color == Palette.Gold && r.size == 2;
    EXPECT_EQ(gold, 1);
}

TEST_F(CalendarPageTest, SelectingATrailingDayKeepsTheMonth) {
    // Regions exist only once a frame has been painted, so this has to come before Cells().
    twtest::PaintFrame();
    const std::vector<HitRegion> cells = Cells();
    // December 2026 starts on a Tuesday: cell 0 is Nov 30, cell 34 is Jan 3.
    cells[33].onClick();  // Jan 2
    EXPECT_EQ(CalendarViewState.selectedDay, DaysFromCivil(2027, 1, 2));
    // Choosing a day of the next month selects it without turning the page, so the grid still
    // shows December.
    EXPECT_EQ(CalendarViewState.monthOffset, 0);
    PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Sat, Jan 2, 2027: Mystery item – Night market"));
    // Cells are fetched again because the frame recorded above registered its regions anew.
    Cells()[0].onClick();
    rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Mon, Nov 30, 2026: nothing on this day."));
    ShowPreviousMonth();
    // Changing the month drops the selection; -1 means no day is selected.
    EXPECT_EQ(CalendarViewState.selectedDay, -1);
    rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "Select a day to see its events."));
    EXPECT_TRUE(twtest::HasText(rec, "NOVEMBER 2026"));
}

TEST_F(CalendarPageTest, TheLocalTimeZoneDecidesToday) {
    // 23:30 UTC on New Year's Eve is already January 1 an hour east of UTC.
    SetClock(UnixOf(2026, 12, 31, 23) + 1800, 3600);
    GoToCalendar();
    PaintRecording rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "JANUARY 2027"));
    EXPECT_TRUE(twtest::HasText(rec, "tomorrow"));  // Jan 2 from Jan 1
    // The same instant without the offset is still December 31. The page is not opened again, so
    // today must be worked out anew for the frame and not kept from navigation.
    SetClock(UnixOf(2026, 12, 31, 23) + 1800, 0);
    rec = twtest::RecordFrame();
    EXPECT_TRUE(twtest::HasText(rec, "DECEMBER 2026"));
}

}  // namespace
