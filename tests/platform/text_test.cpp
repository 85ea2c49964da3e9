#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using twplatform::Utf16ToUtf8;
using twplatform::Utf8ToUtf16;

struct WidenCase {
    const char* name;
    std::string in;
    std::u16string want;
};

TEST(Utf8ToUtf16, ConvertsAndReplacesIllFormedBytes) {
    const WidenCase cases[] = {
        {"empty", "", u""},
        {"ascii", "Tamblewick", u"Tamblewick"},
        {"two byte", "\xC3\xA9", u"\u00E9"},
        {"three byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four byte becomes a pair", "\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
        {"embedded nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"truncated at end", "ab\xE2\x82", u"ab\uFFFD"},
        {"truncated before ascii", "\xE2\x82x", u"\uFFFDx"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << c.name;
    }
}

TEST(Utf16ToUtf8, RoundTripsAndReplacesLoneSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(u"\u00E9\u20AC\U0001F3AE"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
