// Text conversions between the engine's UTF-8 strings and the window's UTF-16 texts.
#pragma once

#include <string>
#include <string_view>

namespace twplatform {

// UTF-8 to UTF-16 over the whole input (embedded NULs included); every ill-formed
// sequence becomes U+FFFD; an empty input gives an empty result.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The same conversion, for document, file and web texts.
inline std::u16string WidenUtf8(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 bytes of code point cp as they are: a surrogate is encoded like any other
// value, so replacing bad values is the caller's choice.
void AppendUtf8(std::string& out, char32_t cp);

// Lowers A to Z only; every other byte is kept.
std::string AsciiLower(std::string_view text);

// True when the two texts are equal ignoring the case of A to Z.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace twplatform
