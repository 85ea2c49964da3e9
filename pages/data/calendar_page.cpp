/*
 * Paints the calendar page and handles its clicks. Each paint works out the shown month from today
 * and the stored month offset, groups the document's events by day number, and adds up both list
 * heights before drawing, because the panel and its two blocks are sized from them. The upper
 * block holds the month grid, legend and selected-day line; the lower one holds the lists. The
 * click actions change nothing but CalendarViewState and ask for a repaint, and the upper block's
 * key contains that state, so a change leads to a new drawing.
 */
#include "pages/data/calendar_page.h"

#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pages/data/data_drawing.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/format_core.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// Seven cells of 170.57143 with six gaps of 5 fill 1224, from x 28 to 1252, the same span as the
// selected-day box below the grid. Step minus width must stay 5 for the last column to end there.
constexpr float kCellStep = 175.57143f;
constexpr float kCellWidth = 170.57143f;
constexpr float kGridTop = 238;
// Two lists side by side, at x 14 and x 640, cover the panel's inner width of 1252.
constexpr float kListWidth = 626;

struct CalendarEvent {
    QString title;
    // Kept as the document spells it, because CalendarKindColour compares this text; it is widened
    // only when drawn.
    std::string kind;
};
using DayMap = std::map<std::int32_t, std::vector<CalendarEvent>>;

struct Legend {
    const char* label;
    Argb colour;
};
// The colours here repeat those CalendarKindColour gives the event bars and pills, so a change in
// one place needs the same change in the other. One row can stand for several kinds: "Skins and
// animations" covers both "Skin" and "Animation".
constexpr Legend kLegend[] = {
    {"DLC", Palette.Purple},
    {"Battle pass", Palette.Gold},
    {"Skins and animations", Palette.Pink},
    {"Items and quests", Palette.Green},
    {"Mods", Palette.AccentLight},
    {"Planned", 0xFFC8D6E2},
    {"Last day", 0xFFFF8A80},
    {"Season", Palette.Orange},
};

// The colour's RGB at alpha(v) = floor(clamp(v, 0, 1) * 255).
Argb Faded(Argb rgb, float v) {
    // The casts keep the low byte of each shift, so an alpha already in rgb is dropped and v alone
    // decides it. For a dimmed cell with events, v is 0.85 * 0.42 = 0.357, which gives alpha 91.
    return MakeArgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), v);
}

// Events of one day keep the order out, coming, ends, then document order. That order is visible:
// a day cell draws the first two events and merely counts the rest. The map's sorted keys also let
// the page count a month's events as one range.
DayMap BuildDayMap(const Json& doc) {
    DayMap map;
    for (const char* list : {"out", "coming", "ends"}) {
        for (const Json& e : doc.Get(list).items) {
            map[ParseDateDays(e.Get("date").AsString())].push_back(
                {WidenUtf8(e.Get("title").AsString()), e.Get("kind").AsString()});
        }
    }
    return map;
}

// Measurements shared by both lists: the y where they start, the height reserved for each, and
// today's day number for the relative texts.
struct ListLayout {
    float top;
    float coming;  // Hc
    float out;     // Ho
    std::int32_t today;
};

// Walks the entries with b as the running y. Neighbouring entries with the same date share one
// date heading, so the document must keep equal dates together; a date that comes back later gets
// a second heading. The steps of b must agree with the heights PaintCalendarPage adds up
// beforehand.
void DrawCalendarList(QPainter& g, const ListLayout& lay, float x, const QString& heading,
                      const Json& entries, bool future) {
    DrawCachedHeadline(g, heading, 18, x + 22, lay.top + 18, 1200);
    // Both lists get a line as long as the taller one needs. The inner max stops the height going
    // negative when both lists are empty (0 - 24). The line's centre, x + 28.5, is also the centre
    // of the date dots.
    FillRoundRect(
        g, QRectF(x + 27, lay.top + 62, 3, std::max(0.0f, std::max(lay.coming, lay.out) - 24)), 0,
        0x723DE9FF);
    float b = lay.top + 56;
    std::string previous;
    bool first = true;
    for (const Json& e : entries.items) {
        const std::string date = e.Get("date").AsString();
        // The first entry has no predecessor, so it gets a heading whatever its date text is.
        const bool newDate = first || date != previous;
        // Only entries that meet the painter's clip are drawn (a tile of the lists).
        if (newDate && Shows(g, QRectF(x, b - 4, kListWidth, 28))) {
            const QRectF dot(x + 22, b + 3, 13, 13);
            DrawGlow(g, dot, 6.5f, Palette.Accent, 6);
            FillEllipse(g, dot, Palette.Accent);
            const std::int32_t day = ParseDateDays(date);
            const QString when = FormatLongDate(day);
            const QFont& bold = *TrebuchetFont(13.5f, true);
            DrawTextInRect(g, when, bold, QRectF(x + 46, b, 300, 18), Palette.Text, AlignNear,
                           AlignNear, false);
            const QString relative =
                future ? RelativeFutureDayText(day - lay.today)
                       : QStringLiteral("out since ") + RelativePastDayText(lay.today - day);
            DrawTextInRect(g, relative, *TrebuchetFont(12, true),
                           QRectF(x + 46 + MeasureTextWidth(when, bold) + 8, b + 1, 300, 18),
                           Palette.Gold, AlignNear, AlignNear, false);
        }
        // Moves on even when the heading was outside the clip; otherwise the entries below would
        // land at different heights in different tiles.
        if (newDate) b += 24;
        first = false;
        previous = date;
        if (Shows(g, QRectF(x, b, kListWidth, 24))) {
            const std::string kind = e.Get("kind").AsString();
            const float pw = DrawPill(g, x + 46, b + 1, WidenUtf8(kind), CalendarKindColour(kind),
                                      Palette.Navy, 10.5f);
            DrawTextInRect(g, WidenUtf8(e.Get("title").AsString()), *TrebuchetFont(13.5f, true),
                           QRectF(x + 46 + pw + 7, b, kListWidth - (46 + pw + 7) - 16, 18),
                           Palette.Text, AlignNear, AlignNear, false);
        }
        b += 24;
        if (future) {
            // The room for this row depends on the value being non-null, not on its text, which is
            // the same test the height sum in PaintCalendarPage makes.
            if (e.Get("brings").kind != JsonKind::Null) {
                if (Shows(g, QRectF(x + 46, b - 2, 560, 18))) {
                    DrawTextInRect(g, WidenUtf8(e.Get("brings").AsString()),
                                   *TrebuchetFont(12.5f, false), QRectF(x + 46, b - 2, 560, 18),
                                   Palette.TextMuted, AlignNear, AlignNear, false);
                }
                b += 18;
            }
            b += 10;
        }
    }
}

// Draws cell i of the grid, counted row by row from the top left, and registers its click area.
// Later layers cover earlier ones: glow, fill and border, season strip, day number, event bars.
void DrawDayCell(QPainter& g, const ShownMonth& month, const DayMap& days,
                 const std::vector<std::pair<std::int32_t, std::int32_t>>& seasons,
                 std::int32_t today, int i) {
    // Cell 0 is the first day of the week that contains the 1st. If the 1st has weekday index 3,
    // cells 0 to 2 show the previous month's last days and cell 3 the 1st.
    const std::int32_t k = month.first - month.firstWeekday + i;
    const QRectF cell(28 + kCellStep * float(i % 7), kGridTop + 91 * float(i / 7), kCellWidth, 86);
    if (!Shows(g, GrowRect(cell, 12))) {  // room for today's glow
        // A cell outside the clip skips its drawing but still registers its click area, so clicks
        // do not depend on which part was painted.
        AddHitRegion(cell, [k] { return SelectCalendarDay(k); });
        return;
    }
    const CivilDate date = CivilFromDays(k);
    const bool inMonth = k >= month.first && k < month.first + month.days;
    const float f = inMonth ? 1.0f : 0.42f;
    const auto found = days.find(k);
    const bool selected = CalendarViewState.selectedDay == k;
    Argb fill = found != days.end() ? Faded(0x08284E, 0.85f * f) : Faded(0x03122A, 0.66f * f);
    // Selection replaces the fill, also on a day with events. Today's border takes precedence
    // below, so a selected today shows the selection fill inside the gold border.
    if (selected) fill = 0x2D3DE9FF;
    const bool isToday = k == today;
    if (isToday) DrawGlow(g, cell, 10, 0x7FFFE53B, 10);
    if (isToday) {
        FillRoundRectBordered(g, cell, 10, fill, Palette.Gold, 2);
    } else if (selected) {
        FillRoundRectBordered(g, cell, 10, fill, Palette.Accent, 1);
    } else {
        FillRoundRectBordered(g, cell, 10, fill, Faded(0x3DE9FF, 0.22f * f), 1);
    }
    // Both end days belong to the season. The strip fills the lowest 5 of the cell's 86 units, and
    // the clip makes it follow the rounded corners; the guard keeps that clip from affecting the
    // text drawn afterwards.
    for (const auto& [starts, ends] : seasons) {
        if (k < starts || k > ends) continue;
        StateGuard guard(g);
        g.setClipPath(RoundedRectPath(cell, 10), Qt::IntersectClip);
        FillRoundRectGradient(g, QRectF(cell.x(), cell.y() + 81, kCellWidth, 5), 0,
                              {{0, Faded(0xFFE53B, 0.85f * f)}, {1, Faded(0xFFA23A, 0.85f * f)}},
                              0);
    }
    DrawTextInRect(g, QString::number(date.day), *ArialBlackFont(13),
                   QRectF(cell.x() + 8, cell.y() + 5, 60, 20),
                   isToday ? Palette.Gold : Faded(0xAEEFFF, f), AlignNear, AlignNear, false);
    if (found != days.end()) {
        const std::vector<CalendarEvent>& events = found->second;
        float cy = float(cell.y()) + 28;
        // Two bars at most, 21 apart, then a line for the rest: five events give two bars and "+3
        // more". That line starts at 28 + 2 * 21 = 70 and is 16 high, so it ends exactly at the
        // cell's lower edge.
        for (std::size_t e = 0; e < events.size() && e < 2; ++e) {
            // Faded serves here just to turn f into an alpha: 255 inside the month, 107 for the
            // dimmed days around it.
            FillRoundRect(g, QRectF(cell.x() + 6, cy, 158.57143f, 18), 9,
                          WithAlpha(CalendarKindColour(events[e].kind), AlphaOf(Faded(0, f))));
            DrawTextInRect(g, events[e].title, *TrebuchetFont(11, true),
                           QRectF(cell.x() + 13, cy, 146.57143f, 18), Palette.Navy, AlignNear,
                           AlignCenter, false);
            cy += 21;
        }
        if (events.size() > 2) {
            DrawTextInRect(
                g,
                QStringLiteral("+") + QString::number(events.size() - 2) + QStringLiteral(" more"),
                *TrebuchetFont(11, false), QRectF(cell.x() + 6, cy, 158.57143f, 16),
                Palette.TextMuted, AlignNear, AlignNear, false);
        }
    }
    AddHitRegion(cell, [k] { return SelectCalendarDay(k); });
}

}  // namespace

// Counts months from zero and shifts them by the offset, then splits the sum into year and month
// again. The month's length is found by stepping through days until the month changes, so leap
// years need no case of their own.
ShownMonth ComputeShownMonth(std::int32_t today, int monthOffset) {
    const CivilDate t = CivilFromDays(today);
    const std::int64_t b = std::int64_t(t.month) - 1 + monthOffset;
    // Division rounded down, since C++ rounds towards zero. January with offset -1 gives b = -1, a
    // year shift of -1 and month index 11, December of the year before; plain division would leave
    // the index at -1.
    const std::int64_t yearShift = b >= 0 ? b / 12 : -((11 - b) / 12);
    ShownMonth m;
    m.year = t.year + yearShift;
    m.monthIndex = int(b - yearShift * 12);
    m.first = DaysFromCivil(m.year, m.monthIndex + 1, 1);
    m.firstWeekday = WeekdayOf(m.first);
    while (CivilFromDays(m.first + m.days).month == m.monthIndex + 1) ++m.days;
    // Rounds up to whole rows: 31 days starting at weekday index 6 need (6 + 31 + 6) / 7 = 6 rows,
    // while 28 days starting at index 0 need 4.
    m.weeks = (m.firstWeekday + m.days + 6) / 7;
    return m;
}

// Matches the whole text, letter case included. A kind not named here falls through to the light
// accent colour, which the legend labels "Mods".
Argb CalendarKindColour(std::string_view kind) {
    if (kind == "DLC") return Palette.Purple;
    if (kind == "Battle pass" || kind == "Season starts" || kind == "Season ends")
        return Palette.Gold;
    if (kind == "Skin" || kind == "Animation") return Palette.Pink;
    if (kind == "Item" || kind == "Quest" || kind == "Mystery item") return Palette.Green;
    if (kind == "Planned") return 0xFFC8D6E2;
    if (kind == "Exclusive ends") return 0xFFFF8A80;
    return Palette.AccentLight;
}

// Expects the distance forward from today, day - today; RelativePastDayText takes the opposite
// difference.
QString RelativeFutureDayText(std::int32_t days) {
    if (days == 0) return QStringLiteral("today");
    if (days == 1) return QStringLiteral("tomorrow");
    return QStringLiteral("in ") + QString::number(days) + QStringLiteral(" days");
}

QString RelativePastDayText(std::int32_t days) {
    if (days == 0) return QStringLiteral("today");
    if (days == 1) return QStringLiteral("yesterday");
    return QString::number(days) + QStringLiteral(" days ago");
}

Action ShowPreviousMonth() {
    --CalendarViewState.monthOffset;
    // -1 means no selection. Clearing it keeps the line below the grid from describing a day of
    // the month just left.
    CalendarViewState.selectedDay = -1;
    return Action::Repaint;
}

Action ShowNextMonth() {
    ++CalendarViewState.monthOffset;
    CalendarViewState.selectedDay = -1;
    return Action::Repaint;
}

Action SelectCalendarDay(std::int32_t day) {
    // Choosing a dimmed day of a neighbouring month leaves the shown month as it is, and choosing
    // the selected day again keeps it selected.
    CalendarViewState.selectedDay = day;
    return Action::Repaint;
}

// Returns the height the page takes up, which follows from the number of weeks and the longer
// list.
float PaintCalendarPage(QPainter& g) {
    const Json& doc = GetContentDoc(ContentDoc::Calendar);
    const std::int32_t today = TodayDayNumber();
    const ShownMonth month = ComputeShownMonth(today, CalendarViewState.monthOffset);
    const DayMap days = BuildDayMap(doc);
    std::vector<std::pair<std::int32_t, std::int32_t>> seasons;
    for (const Json& s : doc.Get("seasons").items) {
        seasons.emplace_back(ParseDateDays(s.Get("starts").AsString()),
                             ParseDateDays(s.Get("ends").AsString()));
    }

    // The part from y 164 to the lists: 74 down to the grid, 91 per week, then 4, 28 and 46 for
    // the legend and the box, and 20 below. Five weeks give 627.
    const float grid = 91 * float(month.weeks) + 172;
    float coming = 0;
    // Reserves a heading for each entry: 24 + 24 + 10 = 58, plus 18 with a "brings" row. Entries
    // sharing a date need less, so this is an upper bound: two such plain entries reserve 116 and
    // use 92.
    for (const Json& e : doc.Get("coming").items)
        coming += e.Get("brings").kind != JsonKind::Null ? 76 : 58;
    float out = 0;
    std::string previous;
    for (std::size_t i = 0; i < doc.Get("out").items.size(); ++i) {
        const std::string date = doc.Get("out").items[i].Get("date").AsString();
        // Follows DrawCalendarList exactly: 24 for the entry and another 24 when its date opens a
        // new heading.
        out += i == 0 || date != previous ? 48 : 24;
        previous = date;
    }
    // The entries start 56 below the lists' top, and 20 remain under the last one.
    const float lists = std::max(coming, out) + 76;
    const float panel = grid + 92 + lists;
    // The two blocks hold the panel too, each its own part, with room for the panel's glow.
    const QRectF panelRect(12, 72, 1256, panel);

    // Everything above the lists shows the month, today, the selection and the document.
    const std::string gen = std::to_string(ContentGeneration());
    // Whatever the upper block draws from must be part of this key, or a stale picture could be
    // shown after it changes.
    const std::string monthKey = "calendar|" + gen + "|" + std::to_string(today) + "|" +
                                 std::to_string(CalendarViewState.monthOffset) + "|" +
                                 std::to_string(CalendarViewState.selectedDay);
    DrawCachedBlock(g, monthKey, QRectF(0, 60, 1280, 164 + grid - 60), [&](QPainter& p) {
        DrawPagePanel(p, panelRect, 14, true);
        {
            StateGuard guard(p);
            const QRectF band(14, 74, 1252, 90);
            QPainterPath clip;
            AddRoundedRectPath(clip, band, 12, 12, 0, 0);
            p.setClipPath(clip, Qt::IntersectClip);
            FillRoundRectGradient(p, band, 0, {{0, 0x1E3DE9FF}, {1, 0x003DE9FF}}, 1);
        }
        DrawCachedHeadline(p, QStringLiteral("Calendar"), 25, 34, 90, 1200);
        DrawTextInRect(
            p,
            QStringLiteral("Today is ") + FormatLongDate(today) +
                QStringLiteral(". Releases, plans, the battle pass season and last days, "
                               "month by month."),
            *TrebuchetFont(14, false), QRectF(34, 128, 1100, 20), Palette.TextMuted, AlignNear,
            AlignNear, false);
        DrawHRule(p, 14, 164, 1252, Palette.Divider);

        const auto& names = MonthNames();
        // Adding 11 instead of subtracting 1 keeps the index from going negative: January, 0,
        // gives 11.
        const float pw = DrawPillButton(
            p, 28, 180, QStringLiteral("‹ ") + names[std::size_t((month.monthIndex + 11) % 12)],
            PillBlue, PillSmall, true, 0);
        AddHitRegion(QRectF(28, 180, pw, 24), [] { return ShowPreviousMonth(); });
        const float titleX = 28 + pw + 14;
        float tw = 0;
        DrawCachedHeadline(
            p,
            names[std::size_t(month.monthIndex)] + QLatin1Char(' ') + QString::number(month.year),
            21, titleX, 178, 400, &tw);
        // Placed by the measured title width, so the button moves with the length of the month's
        // name.
        const float nextX = titleX + tw + 28;
        const float nw = DrawPillButton(
            p, nextX, 180, names[std::size_t((month.monthIndex + 1) % 12)] + QStringLiteral(" ›"),
            PillBlue, PillSmall, true, 0);
        AddHitRegion(QRectF(nextX, 180, nw, 24), [] { return ShowNextMonth(); });
        // Counts the shown month's own days, not the dimmed ones around it, and includes the
        // "ends" events that appear in neither list.
        std::uint64_t inMonth = 0;
        for (auto it = days.lower_bound(month.first);
             it != days.end() && it->first < month.first + month.days; ++it) {
            inMonth += it->second.size();
        }
        DrawTextInRect(p,
                       FormatCount(inMonth, QStringLiteral("event this month"),
                                   QStringLiteral("events this month")),
                       *TrebuchetFont(13, false), QRectF(nextX + nw + 12, 183, 300, 18),
                       Palette.TextMuted, AlignNear, AlignNear, false);

        for (int i = 0; i < 7; ++i) {
            DrawKickerSmall(p, WeekdayNames()[std::size_t(i)], 34 + kCellStep * float(i), 216,
                            Palette.AccentLight);
        }
        for (int i = 0; i < 7 * month.weeks; ++i) DrawDayCell(p, month, days, seasons, today, i);

        const float legendY = kGridTop + 91 * float(month.weeks) + 4;
        float x = 28;
        const QFont& f12 = *TrebuchetFont(12, false);
        for (const Legend& l : kLegend) {
            const QString label = QString::fromUtf8(l.label);
            FillEllipse(p, QRectF(x, legendY + 5, 10, 10), l.colour);
            DrawTextInRect(p, label, f12, QRectF(x + 15, legendY, 300, 18), Palette.TextMuted,
                           AlignNear, AlignNear, false);
            x += MeasureTextWidth(label, f12) + 15 + 16;
        }

        const float boxY = legendY + 28;
        FillRoundRectBordered(p, QRectF(28, boxY, 1224, 46), 10, 0xC603122A, 0x593DE9FF, 1);
        QString line;
        const std::int32_t s = CalendarViewState.selectedDay;
        if (s == -1) {
            line = QStringLiteral("Select a day to see its events.");
        } else {
            line = FormatLongDate(s) + QStringLiteral(": ");
            // Names every event of the day, including those the cell sums up as "+N more".
            const auto found = days.find(s);
            if (found == days.end()) {
                line += QStringLiteral("nothing on this day.");
            } else {
                QStringList parts;
                for (const CalendarEvent& e : found->second) {
                    parts << WidenUtf8(e.kind) + QStringLiteral(" – ") + e.title;
                }
                line += parts.join(QStringLiteral("; "));
            }
        }
        DrawTextInRect(p, line, *TrebuchetFont(13.5f, false), QRectF(42, boxY + 13, 1196, 20),
                       Palette.Text, AlignNear, AlignNear, false);
    });

    const ListLayout lay{164 + grid, coming, out, today};
    // The key leaves out month and selection, which the lists do not show, so paging or selecting
    // does not change it. Today is in it because the relative day texts depend on it.
    DrawCachedBlock(
        g, "calendar-lists|" + gen + "|" + std::to_string(today),
        QRectF(0, lay.top, 1280, lists + 12), [&](QPainter& p) {
            // The same rectangle as in the upper block, so that border and background meet where
            // the two blocks join.
            DrawPagePanel(p, panelRect, 14, true);
            FillRoundRect(p, QRectF(14, lay.top, 1252, 1), 0, Palette.Divider);
            FillRoundRect(p, QRectF(640, lay.top, 1, lists - 2), 0, Palette.Divider);
            DrawCalendarList(p, lay, 14, QStringLiteral("Coming"), doc.Get("coming"), true);
            DrawCalendarList(p, lay, 640, QStringLiteral("Out now"), doc.Get("out"), false);
        });
    // The panel starts at y 72, and 16 are left free below it.
    return panel + 88;
}

}  // namespace lodestar
