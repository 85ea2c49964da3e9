// A small reader of string fields in JSON texts, as the site's pages and answers are read:
// the first occurrence of the quoted key anywhere in the text, nothing else parsed.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/secret.h"

namespace checkout {

// The string value after the first "key" in text (white space, ":", white space, then a
// string); empty when there is none. The result may be a secret, so it comes in a wiped buffer.
SecretString JsonStringField(std::string_view text, std::string_view key);

// The JSON string starting at pos (a double quote), unescaped, as UTF-8 ("\uXXXX" pairs become
// one character); empty when there is no string there or it is not closed.
SecretString JsonReadStringAt(std::string_view text, std::size_t pos);

}  // namespace checkout
