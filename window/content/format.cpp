/*
 * Turns the text core's standard strings into QString for the pages and adds the few helpers that
 * work on QString directly. Most functions only convert; the updated line also reads the window's
 * refreshing flag, which ties it to the window thread.
 */
#include "window/content/format.h"

#include "window/content/content.h"

namespace lodestar {

QString FormatThousands(int64_t value) {
    return QString::fromStdString(text::FormatThousands(value));
}

QString FormatByteSize(uint64_t bytes) {
    return QString::fromStdString(text::FormatByteSize(bytes));
}

QString FormatCount(uint64_t n, const QString& singular, const QString& plural) {
    // Counts beyond the signed range are not shown by any page; clamp rather than wrap.
    const int64_t shown =
        n > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n);
    // Only exactly 1 takes the singular, so 0 takes the plural. The test uses n itself, not the
    // clamped value.
    return FormatThousands(shown) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

QString CapitalizeFirst(const QString& text) {
    if (text.isEmpty()) return text;
    QString out = text;
    const char16_t c = out[0].unicode();
    // Changes ASCII letters only: "store" becomes "Store", while a leading "é" or digit stays as
    // it is.
    if (c >= u'a' && c <= u'z') out[0] = QChar(static_cast<char16_t>(c - u'a' + u'A'));
    return out;
}

// One to one per UTF-16 unit, as the system's in-place upper-casing does ("ß" stays).
QString UpperCaseUnits(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        // Half of a surrogate pair has no upper case of its own, so characters outside the basic
        // plane pass through unchanged.
        if (!c.isSurrogate()) out[i] = c.toUpper();
    }
    return out;
}

QString ToUpperWide(const QString& text) { return UpperCaseUnits(text); }

QString FormatShortDate(int32_t dayNumber) {
    return QString::fromStdString(text::FormatShortDate(dayNumber));
}

QString FormatLongDate(int32_t dayNumber) {
    return QString::fromStdString(text::FormatLongDate(dayNumber));
}

QString FormatUpdatedLine(int64_t unixTime) {
    return QString::fromUtf8(text::FormatUpdatedLine(unixTime, ContentRefreshing()));
}

const std::array<QString, 12>& MonthNames() {
    // Built once on first use and indexed from 0, so January is names[0].
    static const std::array<QString, 12> names = [] {
        std::array<QString, 12> out;
        for (int i = 0; i < 12; ++i) out[i] = QString::fromLatin1(kMonthNames[i]);
        return out;
    }();
    return names;
}

const std::array<QString, 7>& WeekdayNames() {
    static const std::array<QString, 7> names = [] {
        std::array<QString, 7> out;
        for (int i = 0; i < 7; ++i) out[i] = QString::fromLatin1(kWeekdayNames[i]);
        return out;
    }();
    return names;
}

}  // namespace lodestar
