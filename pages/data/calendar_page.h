// The calendar page: a month grid of the calendar document's events with season bars, a legend,
// the selected day's events and the "Coming" and "Out now" lists. Rebuilt on every paint from
// CalendarViewState, the pinned snapshot and today's local date.
#pragma once

#include <QPainter>
#include <QString>
#include <cstdint>
#include <string_view>

#include "window/toolkit/action.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// The month the page shows for CalendarViewState.monthOffset: its year, month index 0..11,
// first day, the weekday of that day (Monday 0), its length and its number of grid weeks.
struct ShownMonth {
    std::int64_t year = 1970;
    int monthIndex = 0;
    std::int32_t first = 0;
    int firstWeekday = 0;
    int days = 0;
    int weeks = 0;
};
ShownMonth ComputeShownMonth(std::int32_t today, int monthOffset);

// The chip colour of an event kind ("DLC", "Battle pass", ...); AccentLight for any other.
Argb CalendarKindColour(std::string_view kind);
// "today", "tomorrow", else "in N days" (N may be negative for an entry already past).
QString RelativeFutureDayText(std::int32_t days);
// "today", "yesterday", else "N days ago".
QString RelativePastDayText(std::int32_t days);

// Click bodies; each returns Repaint.
Action ShowPreviousMonth();
Action ShowNextMonth();
Action SelectCalendarDay(std::int32_t day);

// Paints the page; returns its content height.
float PaintCalendarPage(QPainter& g);

}  // namespace lodestar
