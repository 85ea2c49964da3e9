/*
 * Turns day numbers, Unix times and plain numbers into fixed English text, with calendar
 * arithmetic done here instead of by the system. A date text goes from a day number through
 * CivilFromDays to a year, month and day, while ParseDateDays goes the other way through
 * DaysFromCivil. Both conversions count years from March, so that a leap day is the last day of
 * its year. "Today" and local times come from one process-wide clock object, which SetFormatClock
 * can replace; the other functions depend on their arguments alone.
 */
#include "window/content/format_core.h"

#include <charconv>
#include <ctime>

namespace lodestar {
namespace {

// Rounds down where C++ division rounds toward zero, so times and days before 1970 land in the
// right day: -1 / 86400 is 0, but FloorDiv gives -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The offset is the one in force at unixTime, daylight saving included. A time that cannot be
// converted counts as UTC.
int64_t SystemLocalOffset(int64_t unixTime) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int64_t>(local.tm_gmtoff);
}

FormatClock& Clock() {
    static FormatClock clock{SystemNow, SystemLocalOffset};
    return clock;
}

// One "%d" conversion as scanf reads it: optional white space, an optional sign, digits.
bool ScanInt(std::string_view s, size_t& pos, int64_t& out) {
    while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    // The sign is already consumed here, so pos has moved even on failure; the caller must give up
    // and not retry from pos.
    if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    int64_t value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (value < 10000000000ll) value = value * 10 + (s[pos] - '0');  // saturates, no overflow
        ++pos;
    }
    // Clamps to the 32-bit int range; a negative number may reach one further, to -2147483648.
    if (value > 2147483647ll + negative) value = 2147483647ll + negative;
    out = negative ? -value : value;
    return true;
}

std::string ShortMonth(int32_t month) { return std::string(kMonthNames[month - 1], 3); }

}  // namespace

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char* const kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

int32_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days since 1 March. For 18 October, m - 3 is 7, (153 * 7 + 2) / 5 is 214 days before
    // October, and 17 more give 231. With year 2026 the result is day 20744.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int32_t>(era * 146097 + doe - 719468);
}

CivilDate CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of
    // the 400-year era: 146096 - 100 + 4 is 146000, which would give year 400, and subtracting 1
    // keeps it at 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    date.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2);
    return date;
}

// Text after the day is ignored, so a date followed by a time is accepted. The length test turns
// down "2026-1-5", which has only 8 bytes.
int32_t ParseDateDays(std::string_view s) {
    if (s.size() < 10) return -1;
    size_t pos = 0;
    int64_t y = 0, m = 0, d = 0;
    if (!ScanInt(s, pos, y)) return -1;
    if (pos >= s.size() || s[pos] != '-') return -1;
    ++pos;
    if (!ScanInt(s, pos, m)) return -1;
    if (pos >= s.size() || s[pos] != '-') return -1;
    ++pos;
    if (!ScanInt(s, pos, d)) return -1;
    return DaysFromCivil(y, m, d);
}

int32_t WeekdayOf(int32_t day) {
    // Day 0 is a Thursday, hence the 3. The second modulo lifts negative remainders: day -4 gives
    // -1, then 6, a Sunday.
    return static_cast<int32_t>(((static_cast<int64_t>(day) + 3) % 7 + 7) % 7);
}

void SetFormatClock(FormatClock clock) {
    // An empty member brings back the system function, even if an earlier call had replaced it;
    // ResetFormatClock relies on this.
    Clock().now = clock.now ? std::move(clock.now) : SystemNow;
    Clock().localOffset = clock.localOffset ? std::move(clock.localOffset) : SystemLocalOffset;
}

void ResetFormatClock() { SetFormatClock({}); }

int32_t TodayDayNumber() {
    const int64_t now = Clock().now();
    return static_cast<int32_t>(FloorDiv(now + Clock().localOffset(now), 86400));
}

namespace text {

std::string FormatThousands(int64_t value) {
    // Negating as unsigned keeps the lowest int64_t, whose magnitude does not fit the signed type,
    // from overflowing.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (value < 0) out.push_back('-');
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6
        // left and one with 3 left.
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatByteSize(uint64_t bytes) {
    double value;
    int precision = 0;
    const char* unit;
    // The switch comes at 1000 MiB, not 1024; that is 0.977 GiB and prints as "1.0 GB".
    if (bytes >= 1048576000ull) {
        value = static_cast<double>(bytes) / 1073741824.0;
        precision = 1;
        unit = " GB";
    } else if (bytes >= 1048576ull) {
        value = static_cast<double>(bytes) / 1048576.0;
        unit = " MB";
    } else {
        value = static_cast<double>(bytes) / 1024.0;
        if (value < 1) value = 1;
        unit = " KB";
    }
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr) + unit;
}

std::string FormatShortDate(int32_t dayNumber) {
    const CivilDate date = CivilFromDays(dayNumber);
    return ShortMonth(date.month) + " " + std::to_string(date.day);
}

std::string FormatLongDate(int32_t dayNumber) {
    const CivilDate date = CivilFromDays(dayNumber);
    return std::string(kWeekdayNames[WeekdayOf(dayNumber)]) + ", " + FormatShortDate(dayNumber) +
           ", " + std::to_string(date.year);
}

std::string FormatUpdatedLine(int64_t t, bool refreshing) {
    // Beyond this the system's file-time conversion gives up, and so do we.
    constexpr int64_t kLatest = 910692730085ll;
    if (t <= 0 || t > kLatest) return {};
    // Uses the offset at t, not today's, so a time from the other side of a clock change keeps its
    // own hour.
    const int64_t local = t + Clock().localOffset(t);
    const int64_t day64 = FloorDiv(local, 86400);
    const int64_t secondOfDay = local - day64 * 86400;
    const int32_t day = static_cast<int32_t>(day64);
    const int32_t today = TodayDayNumber();
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    // Hours 0 and 12 both show as 12, and 13 shows as 1 PM.
    std::string time = std::to_string(hour % 12 == 0 ? 12 : hour % 12) + ":" +
                       (minute < 10 ? "0" : "") + std::to_string(minute) +
                       (hour < 12 ? " AM" : " PM");
    std::string line = "Updated ";
    if (day == today) {
        line += "today " + time;
    } else if (static_cast<int64_t>(today) == static_cast<int64_t>(day) + 1) {
        line += "yesterday " + time;
    } else {
        line += FormatShortDate(day);
    }
    // Counts calendar days, not hours: day 20741 seen on day 20744 gets the suffix, day 20742 does
    // not.
    if (refreshing && static_cast<int64_t>(today) - day > 2)
        line += " \xC2\xB7 updating\xE2\x80\xA6";
    return line;
}

}  // namespace text
}  // namespace lodestar
