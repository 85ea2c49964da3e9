/*
 * Converts text between UTF-8 and UTF-16 and folds ASCII case without regard to the locale.
 * Decoding validates each sequence here before AppendCodePoint writes it as one or two units;
 * encoding goes through the templates in the header. Malformed input is replaced, so no conversion
 * reports an error.
 */
#include "platform/text.h"

namespace twplatform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Splits the 20 bits left after the subtraction into two halves of ten. U+1F600 leaves
        // 0xF600, whose upper part 0x3D gives 0xD83D and whose lower part 0x200 gives 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

// Decodes with the "maximal subpart" rule: each ill-formed subsequence gives one U+FFFD,
// which is what the system converters do.
std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Enough for the whole result: no sequence yields more units than it has bytes, as four bytes
    // give at most two.
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const unsigned char b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // These bounds apply to the first continuation byte only. The narrower ones refuse
        // overlong forms (after E0 and F0) and values above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // 80 to C1 and F5 to FF cannot start a sequence: they are continuation bytes, overlong
            // two-byte leads or values out of range.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char b = static_cast<unsigned char>(in[j]);
            const unsigned char l = (k == 0) ? lo : 0x80;
            const unsigned char h = (k == 0) ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // In E2 82 41 the third byte fails, so E2 82 becomes one U+FFFD and 41 is then decoded as
        // "A". Input that ends inside a sequence also gives one. j is at least i + 1 here, so the
        // loop always moves on.
        if (!ok) {
            out.push_back(kReplacement);
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        AppendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    // Only a first estimate: a single unit can need three bytes, and the string then grows.
    out.reserve(in.size());
    AppendUtf16AsUtf8(out, in);
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) { AppendCodePointUtf8(out, cp); }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace twplatform
