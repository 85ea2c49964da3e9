// The window's number, size and date texts (fixed English form; see format_core.h).
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "window/content/format_core.h"

namespace lodestar {

QString FormatThousands(int64_t value);
QString FormatByteSize(uint64_t bytes);
// FormatThousands of n, a space, the singular word when n is exactly 1, else the plural.
QString FormatCount(uint64_t n, const QString& singular, const QString& plural);
// Upper-cases the first character when it is a to z; nothing else changes.
QString CapitalizeFirst(const QString& text);
// Upper-cases every letter (accented ones too), one UTF-16 unit at a time.
QString ToUpperWide(const QString& text);
// The text with every UTF-16 code unit upper-cased on its own (no locale, no expansion).
QString UpperCaseUnits(const QString& text);
QString FormatShortDate(int32_t dayNumber);
QString FormatLongDate(int32_t dayNumber);
// The "Updated " line of a Unix time; reads ContentRefreshing for its " · updating…" suffix.
QString FormatUpdatedLine(int64_t unixTime);

// "January" ... "December" and "Mon" ... "Sun".
const std::array<QString, 12>& MonthNames();
const std::array<QString, 7>& WeekdayNames();

}  // namespace lodestar
