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

// Appends the UTF-8 bytes of cp to any byte string, as they are (no check of the value).
template <typename Out>
void AppendCodePointUtf8(Out& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends utf16 as UTF-8 to any byte string (a lone surrogate becomes U+FFFD); lets a caller
// convert straight into a buffer of its own, such as one that is wiped after use.
template <typename Out>
void AppendUtf16AsUtf8(Out& out, std::u16string_view utf16) {
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendCodePointUtf8(out, cp);
    }
}

// Appends the UTF-8 bytes of code point cp as they are: a surrogate is encoded like any other
// value, so replacing bad values is the caller's choice.
void AppendUtf8(std::string& out, char32_t cp);

// Lowers A to Z only; every other byte is kept.
std::string AsciiLower(std::string_view text);

// True when the two texts are equal ignoring the case of A to Z.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace twplatform
