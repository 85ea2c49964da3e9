/*
 * Pulls single string values out of JSON text without parsing the document. JsonStringField finds
 * the quoted key by plain search, steps over the colon and hands the position to JsonReadStringAt,
 * which decodes the string. Decoded text may be secret, so the working buffers are zeroed once
 * used. Failure and an empty string value both come back as an empty result.
 */
#include "web/json_field.h"

#include <string>

#include "platform/text.h"

namespace checkout {
namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using SecretU16 = std::basic_string<char16_t, std::char_traits<char16_t>, ZeroingAllocator<char16_t>>;

void Wipe(SecretU16& s) {
    // Clears the capacity, not just the size, so characters beyond the current end go too.
    ZeroMemory(s.data(), s.capacity() * sizeof(char16_t));
    s.clear();
}

}  // namespace

SecretString JsonReadStringAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '"') return {};
    // Collected as UTF-16 so that a surrogate pair written as two escapes becomes one character.
    SecretU16 collected;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
        // Text up to the next quote or backslash is converted in one piece, which keeps multi-byte
        // UTF-8 characters whole.
        if (run > i) {
            std::u16string part = twplatform::Utf8ToUtf16(text.substr(i, run - i));
            collected.append(part);
            // The converted piece is an ordinary string, so it is wiped by hand.
            ZeroMemory(part.data(), part.capacity() * sizeof(char16_t));
            i = run;
            continue;
        }
        if (text[i] == '"') {
            SecretString out;
            twplatform::AppendUtf16AsUtf8(out, std::u16string_view(collected.data(), collected.size()));
            Wipe(collected);
            return out;
        }
        // A backslash.
        if (i + 1 >= text.size()) break;
        const char e = text[i + 1];
        switch (e) {
            case 'b': collected.push_back(u'\b'); break;
            case 'f': collected.push_back(u'\f'); break;
            case 'n': collected.push_back(u'\n'); break;
            case 'r': collected.push_back(u'\r'); break;
            case 't': collected.push_back(u'\t'); break;
            case 'u': {
                // The escape takes six characters: backslash, u and four digits.
                if (i + 6 > text.size()) {
                    Wipe(collected);
                    return {};
                }
                unsigned value = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    const int h = HexValue(text[i + 2 + k]);
                    if (h < 0) break;
                    value = value * 16 + unsigned(h);
                }
                collected.push_back(char16_t(value));
                i += 6;
                continue;
            }
            default: collected.push_back(char16_t(static_cast<unsigned char>(e))); break;
        }
        i += 2;
    }
    // Reached when the text ends before the closing quote; the partial value is dropped.
    Wipe(collected);
    return {};
}

SecretString JsonStringField(std::string_view text, std::string_view key) {
    // Both quotes are part of the search, so the key token does not match inside "user_token".
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted += '"';
    quoted += key;
    quoted += '"';
    const std::size_t at = text.find(quoted);
    if (at == std::string_view::npos) return {};
    std::size_t i = at + quoted.size();
    while (i < text.size() && IsJsonSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != ':') return {};
    ++i;
    while (i < text.size() && IsJsonSpace(text[i])) ++i;
    if (i >= text.size()) return {};
    // A number, null or object after the colon does not start with a quote and so gives an empty
    // result.
    return JsonReadStringAt(text, i);
}

}  // namespace checkout
