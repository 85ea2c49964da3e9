// Wide-text readers of JSON values for the window and the pages.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

#include "window/content/json.h"

namespace lodestar {

// UTF-8 to a window text: every ill-formed sequence becomes U+FFFD; empty gives empty.
QString WidenUtf8(std::string_view utf8);

// A String's text widened (an empty String gives an empty text); every other kind gives
// the default.
QString JsonTextOr(const Json& value, const QString& fallback);

// The element at the index as text (Json::AsString), widened: a missing element gives an empty
// text and a number its truncated integer text.
QString JsonArrayItemText(const Json& value, uint64_t index);

}  // namespace lodestar
