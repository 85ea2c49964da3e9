// Fixed English formatting of counts, sizes and dates, independent of the user's locale.
//
// Free of Qt: the texts come out as UTF-8; format.h gives the window's QString forms.
// Day numbers count days since 1 January 1970 in the proleptic Gregorian calendar (day 0 is a
// Thursday); -1 also stands for an unreadable date.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lodestar {

// The day number of a date; months and days out of range are counted on.
int32_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

struct CivilDate {
    int64_t year = 1970;
    int32_t month = 1;  // 1 to 12
    int32_t day = 1;    // 1 to 31
};
CivilDate CivilFromDays(int64_t dayNumber);

// At least 10 bytes starting with "%d-%d-%d" (year, month, day): its day number; else -1.
int32_t ParseDateDays(std::string_view text);

// Monday 0 ... Sunday 6, for every day number.
int32_t WeekdayOf(int32_t dayNumber);

// The clock the date texts read: the current Unix time and the local offset from UTC (seconds)
// at a given Unix time. Tests replace it; the default reads the system clock and time zone.
struct FormatClock {
    std::function<int64_t()> now;
    std::function<int64_t(int64_t unixTime)> localOffset;
};
void SetFormatClock(FormatClock clock);  // an empty member keeps the system's
void ResetFormatClock();

// The day number of today's local date.
int32_t TodayDayNumber();

namespace text {

// "-1,234,567"; 0 gives "0".
std::string FormatThousands(int64_t value);
// "1.0 GB" from 1000 MiB on, "12 MB" from 1 MiB on, else "N KB" with at least 1.
std::string FormatByteSize(uint64_t bytes);
// "Oct 18".
std::string FormatShortDate(int32_t dayNumber);
// "Sun, Oct 18, 2026".
std::string FormatLongDate(int32_t dayNumber);
// "Updated today 3:05 PM", "Updated yesterday 9:00 AM", "Updated Oct 18", each followed by
// " · updating…" while refreshing over data more than 2 days old; empty for t <= 0.
std::string FormatUpdatedLine(int64_t unixTime, bool refreshing);

}  // namespace text

// English month names, January first, and weekday abbreviations, Monday first.
extern const char* const kMonthNames[12];
extern const char* const kWeekdayNames[7];

}  // namespace lodestar
