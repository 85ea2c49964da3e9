/*
 * Exercises the lenient content JSON reader, the lookups and conversions on the Json tree it
 * fills, and the helpers that turn its strings into QString. Most cases write a document as raw
 * bytes, parse it with ParseContentJson and read the tree back through Get, At and the readers.
 * The return value and the tree are checked apart, because a refused document still leaves behind
 * what was read before the failure. The conversion tests skip parsing and build bare values with
 * Number and String.
 */
#include "window/content/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "window/content/json_text.h"

namespace lodestar {
namespace {

using namespace std::string_literals;

// doc is a std::string rather than a char pointer so that a case can hold a zero byte: the last
// one ends in a NUL that counts as trailing garbage.
struct DocCase {
    std::string doc;
    bool ok;
};

// One byte order mark is skipped, a second is not. Form feed shows where whitespace is judged:
// after the root it is refused, but before a number it passes because the number reader skips it.
TEST(JsonParser, AcceptsAndRefusesWholeDocuments) {
    const DocCase cases[] = {
        {"{}", true},
        {"{ }", true},
        {"{\"a\":[]}", true},
        {" \t\r\n{\"a\" : 1 , \"b\":\"x\"} \n\t\r ", true},
        {"\xEF\xBB\xBF{}", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {"[]", false},
        {"3", false},
        {"{\"a\":1,}", false},
        {"{\"a\":[1,]}", false},
        {"{,}", false},
        {"{\"a\" 1}", false},
        {"{a:1}", false},
        {"{}{}", false},
        {"{} x", false},
        {"{}\f", false},
        {"", false},
        {"{\"a\":-}", false},
        {"{\"a\":truex}", false},
        {"{\"a\":nul}", false},
        {"{\"a\":\"unterminated}", false},
        {"{\"a\":\"\\u12G4\"}", false},
        {"{\"a\":\"\\u12\"}", false},
        {"{\"a\":nan, \"b\":0x1F, \"c\":+1, \"d\":.5, \"e\":1e999, \"f\":INFINITY}", true},
        {"{\"a\":\f 5}", true},            // strtod skips form feed itself
        {"{\"a\":\"\n\x01\xFF\"}", true},  // raw bytes kept
        {"{\"a\":true,\"b\":false,\"c\":null}", true},
        {"{\"a\":1}\0"s, false},
    };
    for (const DocCase& c : cases) {
        Json out;
        EXPECT_EQ(ParseContentJson(c.doc, out), c.ok) << c.doc;
    }
}

TEST(JsonParser, NonObjectRootStillFillsTheValue) {
    Json out;
    // The value is read first and the root's kind is judged separately, so false here does not
    // mean that out is empty.
    EXPECT_FALSE(ParseContentJson("[1,2]", out));
    ASSERT_EQ(out.kind, JsonKind::Array);
    EXPECT_EQ(out.Size(), 2u);
    EXPECT_FALSE(ParseContentJson("42", out));
    EXPECT_EQ(out.kind, JsonKind::Number);
    EXPECT_EQ(out.number, 42);
}

TEST(JsonParser, DamagedDocumentKeepsItsReadableBeginning) {
    Json out;
    EXPECT_FALSE(ParseContentJson("{\"files\":{\"a.json\":\"abc\",\"b.json\":", out));
    ASSERT_EQ(out.kind, JsonKind::Object);
    EXPECT_EQ(out.Get("files").Get("a.json").AsString(), "abc");
    ASSERT_EQ(out.Get("files").Size(), 2u);  // the member was appended before its value failed
    // Get also answers Null for an absent key, so only the size check above proves that the member
    // exists.
    EXPECT_EQ(out.Get("files").Get("b.json").kind, JsonKind::Null);
    EXPECT_FALSE(ParseContentJson("{\"a\":[1,2,x]}", out));
    // The third element is appended before x is read, so the count is 3 although only two numbers
    // were good.
    EXPECT_EQ(out.Get("a").Size(), 3u);
    EXPECT_EQ(out.Get("a").At(2).kind, JsonKind::Null);  // a failed number stays Null
}

// Nested(2) gives "[[]]". levels must not be negative, since the cast would turn it into a huge
// length.
std::string Nested(int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
}

TEST(JsonParser, NestingLimit) {
    // The outermost array has depth 0, so 65 levels reach depth 64, the deepest one accepted, and
    // the 66th array is refused.
    struct {
        int levels;
        bool ok;
    } cases[] = {{64, true}, {65, true}, {66, false}, {100000, false}};
    for (const auto& c : cases) {
        JsonParser p;
        const std::string doc = Nested(c.levels);
        // The parser walks doc through bare pointers, so doc has to outlive the parse. Calling
        // ParseValue directly also avoids the object root rule, which would refuse all these array
        // documents.
        p.cur = doc.data();
        p.end = doc.data() + doc.size();
        Json out;
        p.ParseValue(out, 0);
        EXPECT_EQ(!p.error, c.ok) << c.levels;
    }
    // The same limit inside an object root: 64 more levels below depth 0.
    Json out;
    EXPECT_TRUE(ParseContentJson("{\"a\":" + Nested(64) + "}", out));
    EXPECT_FALSE(ParseContentJson("{\"a\":" + Nested(65) + "}", out));
}

TEST(JsonParser, DuplicateKeysKeptInOrder) {
    Json out;
    ASSERT_TRUE(ParseContentJson("{\"k\":1,\"j\":0,\"k\":2}", out));
    EXPECT_EQ(out.Size(), 3u);
    // Get returns the first match, 1. The later duplicate is reachable only through members.
    EXPECT_EQ(out.Get("k").number, 1);
    EXPECT_EQ(out.members[2].key, "k");
    EXPECT_EQ(out.members[2].value.number, 2);
    EXPECT_EQ(out.Get("K").kind, JsonKind::Null);  // case matters
}

TEST(JsonParser, StringEscapesAndBytes) {
    struct {
        std::string doc;
        std::string text;
    } cases[] = {
        {R"({"s":"\u00e9\ud83d\ude00"})", "\xC3\xA9\xF0\x9F\x98\x80"},
        {R"({"s":"\ud800x"})", "\xED\xA0\x80x"},
        {R"({"s":"\udc00"})", "\xED\xB0\x80"},
        // A high surrogate joined with whatever escape follows, without a check.
        {R"({"s":"\ud800\u0041"})", "\xE2\x91\x81"},
        {R"({"s":"\udbff\uffff"})", "\xF4\x91\xBF\xBF"},
        {R"({"s":"\b\f\n\r\t\"\\\/\q"})", "\b\f\n\r\t\"\\/q"},
        {R"({"s":"\u0000"})", "\0"s},
        {"{\"s\":\"\xC3\x28\xF8\"}", "\xC3\x28\xF8"},
    };
    for (const auto& c : cases) {
        Json out;
        EXPECT_TRUE(ParseContentJson(c.doc, out)) << c.doc;
        EXPECT_EQ(out.Get("s").text, c.text) << c.doc;
    }
    Json out;
    EXPECT_TRUE(ParseContentJson("{\"\xC3\xA9\":1}", out));
    EXPECT_EQ(out.Get("\xC3\xA9").number, 1);
    // The input ends right after the backslash; the text collected before it stays in the value.
    EXPECT_FALSE(ParseContentJson("{\"s\":\"abc\\", out));
    EXPECT_EQ(out.Get("s").text, "abc");
}

TEST(JsonParser, LenientNumbers) {
    struct {
        std::string text;
        double value;
    } cases[] = {
        {"+1", 1},    {"007", 7},     {".5", 0.5},   {"5.", 5},      {"1e3", 1000},
        {"0x10", 16}, {"-0x1p3", -8}, {"1E+2", 100}, {"-2.5", -2.5},
    };
    for (const auto& c : cases) {
        Json out;
        ASSERT_TRUE(ParseContentJson("{\"n\":" + c.text + "}", out)) << c.text;
        EXPECT_EQ(out.Get("n").kind, JsonKind::Number) << c.text;
        EXPECT_EQ(out.Get("n").number, c.value) << c.text;
    }
    const char* specials[] = {"nan", "NaN", "inf", "-Infinity", "1e400", "-1e400"};
    for (const char* s : specials) {
        Json out;
        ASSERT_TRUE(ParseContentJson(std::string("{\"n\":") + s + "}", out)) << s;
        // A missing member would read as 0, which is finite, so this also shows that the value was
        // stored.
        EXPECT_FALSE(std::isfinite(out.Get("n").number)) << s;
    }
    // A number longer than 64 bytes is cut there, and the rest breaks the container's rule.
    Json out;
    EXPECT_TRUE(ParseContentJson("{\"n\":" + std::string(64, '1') + "}", out));
    EXPECT_FALSE(ParseContentJson("{\"n\":" + std::string(65, '1') + "}", out));
}

TEST(JsonParser, NumbersIgnoreTheProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* set = nullptr;
    for (const char* n : names) {
        // A null result means the locale is not installed and nothing was changed, so the skip
        // below has nothing to restore.
        if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
    }
    if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    Json out;
    // A locale-bound reader would stop at the point in 2.75 and take "1,5" as the single number
    // 1.5.
    EXPECT_TRUE(ParseContentJson("{\"n\":2.75,\"m\":[1,5]}", out));
    EXPECT_EQ(out.Get("n").number, 2.75);
    EXPECT_EQ(out.Get("m").At(1).number, 5);
    // The comma ends the value 2, and 75 is not a quoted key.
    EXPECT_FALSE(ParseContentJson("{\"n\":2,75}", out));
    std::setlocale(LC_ALL, before.c_str());
}

Json Number(double v) {
    Json j;
    j.kind = JsonKind::Number;
    j.number = v;
    return j;
}

Json String(std::string s) {
    Json j;
    j.kind = JsonKind::String;
    j.text = std::move(s);
    return j;
}

// AsString cuts toward zero while AsInteger rounds halves away from zero, so 2.5 gives "2" and 3.
// Outside the int64 range, or for NaN, the text is that of INT64_MIN and the integer is 0.
TEST(JsonValue, NumberConversions) {
    struct {
        double v;
        std::string text;
        int64_t integer;
    } cases[] = {
        {2.9, "2", 3},
        {-2.9, "-2", -3},
        {2.5, "2", 3},
        {-2.5, "-2", -3},
        {-0.5, "0", -1},
        {3.0, "3", 3},
        {0, "0", 0},
        {9223372036854775807.0, "-9223372036854775808", 0},  // 2^63, just out of range
        {-9223372036854775808.0, "-9223372036854775808", INT64_MIN},
        {9.2233720368547748e18, "9223372036854774784", 9223372036854774784},
        {1e300, "-9223372036854775808", 0},
        {INFINITY, "-9223372036854775808", 0},
        {-INFINITY, "-9223372036854775808", 0},
        {NAN, "-9223372036854775808", 0},
    };
    for (const auto& c : cases) {
        const Json j = Number(c.v);
        EXPECT_EQ(j.AsString(), c.text) << c.v;
        // The -1 fallback is not used for any number, not even one out of range. For -0.5 the
        // expected -1 comes from rounding and merely equals the fallback.
        EXPECT_EQ(j.AsInteger(-1), c.integer) << c.v;
    }
}

TEST(JsonValue, ReadersOfEveryKind) {
    Json boolTrue;
    boolTrue.kind = JsonKind::Bool;
    boolTrue.boolean = true;
    Json emptyArray;
    emptyArray.kind = JsonKind::Array;
    Json emptyObject;
    emptyObject.kind = JsonKind::Object;
    const Json null;

    EXPECT_EQ(boolTrue.AsString(), "");
    EXPECT_EQ(boolTrue.AsInteger(-1), -1);
    // Digits in a string are not converted; a value that is not a number yields the fallback.
    EXPECT_EQ(String("12").AsInteger(-1), -1);
    EXPECT_EQ(String("12").AsString(), "12");

    EXPECT_FALSE(Number(0).Truthy());
    EXPECT_FALSE(Number(-0.0).Truthy());
    // Only zero is false among numbers, so NaN counts as true, unlike in JavaScript.
    EXPECT_TRUE(Number(NAN).Truthy());
    EXPECT_TRUE(Number(INFINITY).Truthy());
    EXPECT_FALSE(String("").Truthy());
    EXPECT_TRUE(String("0").Truthy());
    EXPECT_FALSE(null.Truthy());
    EXPECT_TRUE(emptyArray.Truthy());
    EXPECT_TRUE(emptyObject.Truthy());
    EXPECT_TRUE(boolTrue.Truthy());

    // Size counts elements or members, not characters.
    EXPECT_EQ(String("abc").Size(), 0u);
    EXPECT_EQ(emptyObject.Size(), 0u);
}

TEST(JsonValue, LookupsNeverFail) {
    Json doc;
    ASSERT_TRUE(ParseContentJson(R"({"arr":[1,{"x":"y"}],"obj":{"a":1}})", doc));
    const Json& getNull = doc.Get("missing");
    const Json& atNull = doc.At(0);
    EXPECT_EQ(getNull.kind, JsonKind::Null);
    EXPECT_EQ(atNull.kind, JsonKind::Null);
    // Comparing addresses shows that a miss returns the same long-lived Null each time, which is
    // why lookups can be chained and the reference kept.
    EXPECT_EQ(&doc.Get("arr").Get("x"), &getNull);  // Get on an Array
    EXPECT_EQ(&doc.Get("obj").At(0), &atNull);      // At on an Object
    EXPECT_EQ(&doc.Get("arr").At(2), &atNull);      // index == count
    EXPECT_EQ(&doc.Get("arr").At(UINT64_MAX), &atNull);
    EXPECT_EQ(&doc.Get("a").Get("b").Get("c"), &getNull);
    EXPECT_EQ(doc.Get("a").Get("b").At(3).Get("c").AsString(), "");
    EXPECT_EQ(doc.Get("a").Get("b").Get("c").AsInteger(7), 7);
    EXPECT_EQ(doc.Get("arr").At(1).Get("x").text, "y");
    // The Null is shared by all misses, so it has to stay blank after the lookups above.
    EXPECT_EQ(getNull.number, 0);
    EXPECT_TRUE(getNull.items.empty() && getNull.members.empty() && getNull.text.empty());
}

TEST(JsonValue, CopiesAreDeepAndMovesEmptyTheSource) {
    Json doc;
    ASSERT_TRUE(ParseContentJson(R"({"a":{"b":[1,2,3]},"s":"text"})", doc));
    Json copy = doc;
    // Empties the list under a.b in the copy; a shallow copy would make doc lose its three items
    // too.
    copy.members[0].value.members[0].value.items.clear();
    EXPECT_EQ(doc.Get("a").Get("b").Size(), 3u);
    Json moved = std::move(doc);
    EXPECT_EQ(moved.Get("s").text, "text");
    EXPECT_TRUE(doc.members.empty());  // NOLINT: checking the moved-from state on purpose
}

TEST(JsonText, WideReaders) {
    Json doc;
    // The literal is split after \xFF because the following b is a hex digit and would otherwise
    // join the escape.
    ASSERT_TRUE(
        ParseContentJson("{\"e\":\"\",\"n\":4,\"s\":\"caf\xC3\xA9\",\"bad\":\"a\xFF"
                         "b\",\"arr\":[\"x\",2.9]}",
                         doc));
    // A present but empty string wins over the default. The number 4 does not count as text here,
    // whereas JsonArrayItemText below turns 2.9 into "2".
    EXPECT_EQ(JsonTextOr(doc.Get("e"), QStringLiteral("def")), QString());
    EXPECT_EQ(JsonTextOr(doc.Get("n"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(JsonTextOr(doc.Get("missing"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(JsonTextOr(doc.Get("s"), QString()), QString::fromUtf8("caf\xC3\xA9"));
    // The parser keeps the stray FF byte; it becomes U+FFFD only when the text is widened.
    EXPECT_EQ(JsonTextOr(doc.Get("bad"), QString()), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(JsonArrayItemText(doc.Get("arr"), 0), QStringLiteral("x"));
    EXPECT_EQ(JsonArrayItemText(doc.Get("arr"), 1), QStringLiteral("2"));
    EXPECT_EQ(JsonArrayItemText(doc.Get("arr"), 2), QString());
    EXPECT_TRUE(WidenUtf8("").isEmpty());
}

}  // namespace
}  // namespace lodestar
