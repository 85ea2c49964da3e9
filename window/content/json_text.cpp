/*
 * Turns JSON text from UTF-8 into UTF-16 window strings, with both value readers converting
 * through WidenUtf8.
 */
#include "window/content/json_text.h"

#include "platform/text.h"

namespace lodestar {

QString WidenUtf8(std::string_view utf8) {
    if (utf8.empty()) return QString();
    const std::u16string wide = twplatform::Utf8ToUtf16(utf8);
    // The explicit length keeps embedded NULs, and QString copies the units before wide is
    // destroyed.
    return QString(reinterpret_cast<const QChar*>(wide.data()),
                   static_cast<qsizetype>(wide.size()));
}

QString JsonTextOr(const Json& value, const QString& fallback) {
    if (value.kind == JsonKind::String) return WidenUtf8(value.text);
    return fallback;
}

QString JsonArrayItemText(const Json& value, uint64_t index) {
    // No bounds check is needed: At gives the shared null, whose AsString is empty.
    return WidenUtf8(value.At(index).AsString());
}

}  // namespace lodestar
