/*
 * Checks the exact text and day arithmetic of the display formatters: grouped numbers, sizes,
 * counts, dates, capitalization and the "Updated ..." line. The plain tests run tables of input
 * and expected text. Dates are day numbers counted from 1970-01-01, so negative values are earlier
 * days. The last tests depend on a clock and a refreshing flag that live outside the test object,
 * so their fixture installs a fixed clock first and resets both afterwards.
 */
#include "window/content/format.h"

#include <gtest/gtest.h>

#include <clocale>

#include "window/content/content.h"

namespace lodestar {
namespace {

// INT64_MIN is in the table because its magnitude does not fit in int64_t, so plainly negating the
// value would overflow.
TEST(Format, Thousands) {
    struct {
        int64_t v;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {-1000000, "-1,000,000"},
                 {123456789, "123,456,789"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"},
                 {-5, "-5"}};
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(Format, ByteSizeAndCount) {
    // Sizes never show below 1 KB, and GB begins at 1000 MB rather than 1024: 1048576000 bytes is
    // 1000 * 1048576, about 0.98 GB, and prints as "1.0 GB".
    struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "1 KB"},
                 {500, "1 KB"},
                 {1536, "2 KB"},
                 {1048575, "1024 KB"},
                 {1048576, "1 MB"},
                 {1048575999, "1000 MB"},
                 {1048576000, "1.0 GB"},
                 {5368709120ull, "5.0 GB"},
                 {UINT64_MAX, "17179869184.0 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    EXPECT_EQ(FormatCount(0, "item", "items"), "0 items");
    EXPECT_EQ(FormatCount(1, "item", "items"), "1 item");
    EXPECT_EQ(FormatCount(1234, "item", "items"), "1,234 items");
}

TEST(Format, IgnoresTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer the pointer
    // refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    EXPECT_EQ(FormatByteSize(1610612736), "1.5 GB");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    std::setlocale(LC_ALL, before.c_str());
}

// Parsing reads the leading date and ignores what follows. Month 13 rolls over, so "2026-13-01xx"
// gives 20819, which is 2027-01-01. Unparsable text gives -1, the same value as the valid date
// 1969-12-31.
TEST(Format, Dates) {
    struct {
        const char* text;
        int32_t day;
    } parse[] = {{"1970-01-01", 0},
                 {"1969-12-31", -1},
                 {"2026-10-18", 20744},
                 {"2026-1-5", -1},
                 {"2026-10-18T12:00:00Z", 20744},
                 {"2026-13-01xx", 20819},
                 {"2000-02-29", 11016},
                 {"hello world", -1},
                 {"2026/10/18", -1},
                 {"-0001-03-01", -719834}};
    for (const auto& c : parse) EXPECT_EQ(ParseDateDays(c.text), c.day) << c.text;
    EXPECT_EQ(WeekdayOf(0), 3);
    EXPECT_EQ(WeekdayOf(-1), 2);
    EXPECT_EQ(WeekdayOf(20744), 6);
    // Monday is 0. The second modulo is needed because % keeps the sign of a negative dividend:
    // here the first remainder is -6, and adding 7 gives 1.
    EXPECT_EQ(WeekdayOf(INT32_MIN), ((static_cast<int64_t>(INT32_MIN) + 3) % 7 + 7) % 7);
    EXPECT_EQ(FormatShortDate(20744), "Oct 18");
    EXPECT_EQ(FormatShortDate(0), "Jan 1");
    EXPECT_EQ(FormatLongDate(0), "Thu, Jan 1, 1970");
    EXPECT_EQ(FormatLongDate(-1), "Wed, Dec 31, 1969");
    EXPECT_EQ(FormatLongDate(20744), "Sun, Oct 18, 2026");
    for (int32_t d : {-800000, -1, 0, 59, 11016, 20744, 2932896}) {
        const CivilDate c = CivilFromDays(d);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), d);
    }
    EXPECT_EQ(MonthNames()[9], "October");
    EXPECT_EQ(WeekdayNames()[6], "Sun");
}

TEST(Format, Capitalize) {
    EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
    EXPECT_EQ(CapitalizeFirst(""), "");
    // CapitalizeFirst leaves a leading non-ASCII letter alone, while ToUpperWide below does
    // convert it.
    EXPECT_EQ(CapitalizeFirst(QString::fromUtf8("\xC3\xA9t\xC3\xA9")),
              QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(ToUpperWide(QString::fromUtf8("\xC3\xA9t\xC3\xA9")),
              QString::fromUtf8("\xC3\x89T\xC3\x89"));
    // The literal is split because a hex escape would otherwise take the following "e" as another
    // digit. The sharp s stays one character instead of becoming "SS".
    EXPECT_EQ(ToUpperWide(QString::fromUtf8("stra\xC3\x9F"
                                            "e")),
              QString::fromUtf8("STRA\xC3\x9F"
                                "E"));
}

class UpdatedLine : public ::testing::Test {
  protected:
    // "Now" is 2026-10-18 15:30 local time in a zone two hours ahead of UTC.
    static constexpr int64_t kOffset = 7200;
    static constexpr int64_t kNow = 20744ll * 86400 + 15 * 3600 + 30 * 60 - kOffset;
    void SetUp() override {
        SetFormatClock({[] { return kNow; }, [](int64_t) { return kOffset; }});
    }
    void TearDown() override {
        ResetFormatClock();
        SetRefreshingAndCheckStale(false);
    }
    static int64_t Local(int32_t day, int hour, int minute) {
        // The ll suffix widens the product, which would overflow a 32-bit int from day 24856 on.
        return day * 86400ll + hour * 3600 + minute * 60 - kOffset;
    }
};

TEST_F(UpdatedLine, Forms) {
    EXPECT_EQ(TodayDayNumber(), 20744);
    // 00:05 local is still 22:05 UTC on the previous day, so "today" has to be decided by local
    // days.
    EXPECT_EQ(FormatUpdatedLine(Local(20744, 0, 5)), "Updated today 12:05 AM");
    EXPECT_EQ(FormatUpdatedLine(Local(20744, 12, 30)), "Updated today 12:30 PM");
    EXPECT_EQ(FormatUpdatedLine(Local(20743, 23, 59)), "Updated yesterday 11:59 PM");
    EXPECT_EQ(FormatUpdatedLine(Local(20741, 9, 0)), "Updated Oct 15");
    EXPECT_EQ(FormatUpdatedLine(Local(20745, 9, 0)), "Updated Oct 19");
    EXPECT_EQ(FormatUpdatedLine(0), "");
    EXPECT_EQ(FormatUpdatedLine(-5), "");
    EXPECT_EQ(FormatUpdatedLine(INT64_MAX), "");
}

TEST_F(UpdatedLine, UpdatingSuffixOnlyWhileRefreshingOldData) {
    SetRefreshingAndCheckStale(true);
    EXPECT_EQ(FormatUpdatedLine(Local(20741, 9, 0)),
              QString::fromUtf8("Updated Oct 15 \xC2\xB7 updating\xE2\x80\xA6"));
    // Age counts in calendar days: 54.5 hours have passed, but 20744 - 20742 is 2, which gets no
    // suffix, while the gap of 3 above does.
    EXPECT_EQ(FormatUpdatedLine(Local(20742, 9, 0)), "Updated Oct 16");  // exactly 2 days
    EXPECT_EQ(FormatUpdatedLine(Local(20744, 9, 0)), "Updated today 9:00 AM");
}

}  // namespace
}  // namespace lodestar
