/*
 * Parses a JSON document by recursive descent into a tree of Json values, and reads that tree
 * leniently. ParseContentJson sets up the parser; ParseValue hands containers to ParseMembers and
 * ParseItems, which call it back one depth deeper. All of them move the shared cursor cur and
 * report failure through the error flag, which the loops check after each child so that the
 * recursion unwinds. The readers do not fail: a missing member or item gives a null value, so
 * lookups can be chained without checks.
 */
#include "window/content/json.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/text.h"

namespace lodestar {
namespace {

// -2^63 and 2^63, both exactly representable as doubles.
constexpr double kInt64Low = -9223372036854775808.0;
// An exclusive bound, because 2^63 itself does not fit int64_t. The highest int64_t would round up
// to this same double.
constexpr double kInt64High = 9223372036854775808.0;

// The static object lives until exit, so the reference handed out does not dangle.
const Json& NullOfGet() {
    static const Json null;
    return null;
}

const Json& NullOfAt() {
    static const Json null;
    return null;
}

// strtod in the "C" locale whatever the process locale is.
double StrtodC(const char* text, char** endPtr) {
    // Created once and kept. With the process locale, a decimal comma would make "1.5" stop after
    // the 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, endPtr, cLocale);
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Searches in document order, so the first of several equal keys wins; the parser keeps them all.
const Json& Json::Get(std::string_view key) const {
    if (kind == JsonKind::Object) {
        for (const JsonMember& m : members) {
            if (m.key == key) return m.value;
        }
    }
    return NullOfGet();
}

const Json& Json::At(uint64_t index) const {
    if (kind == JsonKind::Array && index < items.size()) return items[index];
    return NullOfAt();
}

uint64_t Json::Size() const {
    if (kind == JsonKind::Array) return items.size();
    if (kind == JsonKind::Object) return members.size();
    return 0;
}

// Empty arrays and objects count as true, unlike empty strings. NaN is true as well, since it
// differs from 0.
bool Json::Truthy() const {
    switch (kind) {
        case JsonKind::Bool:
            return boolean;
        case JsonKind::Number:
            return number != 0;
        case JsonKind::String:
            return !text.empty();
        case JsonKind::Array:
        case JsonKind::Object:
            return true;
        case JsonKind::Null:
            break;
    }
    return false;
}

std::string Json::AsString() const {
    if (kind == JsonKind::String) return text;
    if (kind != JsonKind::Number) return {};
    // Cuts the fraction off, so 2.9 gives "2", whereas AsInteger rounds it to 3.
    const double t = std::trunc(number);
    // NaN fails both comparisons; every out-of-range value gives the lowest value, as the
    // hardware's truncating conversion does.
    if (!(t >= kInt64Low && t < kInt64High)) return "-9223372036854775808";
    return std::to_string(static_cast<int64_t>(t));
}

// The fallback is only for values that are not numbers. A number out of range, or NaN, gives 0.
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t Json::AsInteger(int64_t fallback) const {
    if (kind != JsonKind::Number) return fallback;
    const double r = std::round(number);
    if (!(r >= kInt64Low && r < kInt64High)) return 0;
    return static_cast<int64_t>(r);
}

void JsonParser::SkipWhitespace() {
    while (cur < end && IsJsonSpace(*cur)) ++cur;
}

// On a mismatch the white space stays skipped but the character is not consumed, and error is left
// alone: the caller decides whether its absence is a failure.
bool JsonParser::Expect(char c) {
    SkipWhitespace();
    if (cur < end && *cur == c) {
        ++cur;
        return true;
    }
    return false;
}

uint32_t JsonParser::ReadHex4() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (cur >= end) {
            error = true;
            return 0;
        }
        const char c = *cur++;
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value += static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value += static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value += static_cast<uint32_t>(c - 'A' + 10);
        } else {
            // The remaining digits are still read; the flag alone makes the parse fail.
            error = true;
        }
    }
    return value;
}

// cur must be on the opening quote, and ends up just past the closing one. Bytes outside escapes
// are copied unchanged, control characters included. Running out of input before the closing quote
// sets error.
void JsonParser::ParseString(std::string& s) {
    s.clear();
    ++cur;  // the opening quote
    while (cur < end) {
        // Copy the plain run up to the next quote or backslash in one step.
        const char* run = cur;
        while (cur < end && *cur != '"' && *cur != '\\') ++cur;
        s.append(run, static_cast<size_t>(cur - run));
        if (cur >= end) break;
        if (*cur == '"') {
            ++cur;
            return;
        }
        ++cur;  // the backslash
        if (cur >= end) break;
        const char e = *cur++;
        switch (e) {
            case 'b':
                s.push_back('\b');
                break;
            case 'f':
                s.push_back('\f');
                break;
            case 'n':
                s.push_back('\n');
                break;
            case 'r':
                s.push_back('\r');
                break;
            case 't':
                s.push_back('\t');
                break;
            case 'u': {
                uint32_t cp = ReadHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && end - cur >= 2 && cur[0] == '\\' &&
                    cur[1] == 'u') {
                    cur += 2;
                    // The constant removes both surrogate bases and adds 0x10000 in one step. For
                    // D83D and DE00: 55357 * 1024 + 56832 - 56613888 is 128512, which is U+1F600.
                    const uint32_t second = ReadHex4();
                    // No check that the second value is a low surrogate: the pair is joined
                    // blindly, which always stays below 0x112000.
                    cp = cp * 1024 + second - 56613888u;
                }
                twplatform::AppendUtf8(s, cp);
                break;
            }
            // Covers the quote, backslash and slash; an unknown escape also gives its own
            // character, so "\q" becomes "q".
            default:
                s.push_back(e);
                break;
        }
    }
    error = true;
}

// Starts just after the opening brace. depth is that of the object itself, and its values are
// parsed at depth + 1.
void JsonParser::ParseMembers(std::vector<JsonMember>& members, int32_t depth) {
    if (Expect('}')) return;
    for (;;) {
        SkipWhitespace();
        // A comma must be followed by another member: "{"a":1,}" fails here.
        if (cur >= end || *cur != '"') {
            error = true;
            return;
        }
        std::string key;
        ParseString(key);
        SkipWhitespace();
        if (cur >= end || *cur != ':') {
            error = true;
            return;
        }
        ++cur;
        // This reference must survive the recursion below. It does, because nested containers fill
        // the lists of deeper levels and this one does not grow meanwhile.
        JsonMember& member = members.emplace_back();
        member.key = std::move(key);
        ParseValue(member.value, depth + 1);
        if (error) break;
        SkipWhitespace();
        if (cur < end && *cur == ',') {
            ++cur;
            continue;
        }
        break;
    }
    if (!Expect('}')) error = true;
}

void JsonParser::ParseItems(std::vector<Json>& items, int32_t depth) {
    // An empty array is recognised only here, before the first item.
    if (Expect(']')) return;
    for (;;) {
        // After a comma a value is read, and a closing bracket is none: "[1,]" fails.
        ParseValue(items.emplace_back(), depth + 1);
        if (error) break;
        SkipWhitespace();
        if (cur < end && *cur == ',') {
            ++cur;
            continue;
        }
        break;
    }
    if (!Expect(']')) error = true;
}

void JsonParser::ParseValue(Json& out, int32_t depth) {
    // Clears what the caller passed in; the "null" and "false" branches below rely on these
    // defaults.
    out = Json();
    SkipWhitespace();
    // Depths 0 to 64 are allowed, which bounds the recursion and matches the 65 scratch lists. Of
    // 65 nested arrays the innermost must be empty, since an item in it would be at depth 65.
    if (cur >= end || depth > 64) {
        error = true;
        return;
    }
    const size_t left = static_cast<size_t>(end - cur);
    const char c = *cur;
    if (c == '{' || c == '[') {
        ++cur;
        // Children are collected in this depth's scratch list (its capacity is reused by every
        // container at this depth) and then moved into an array of exactly their count, so a
        // parsed document keeps no spare capacity and grows no array element by element.
        if (memberScratch.empty()) {
            // Sized once, at the first container, and not resized again: the enclosing levels hold
            // references to their lists while the children are parsed.
            memberScratch.resize(65);
            itemScratch.resize(65);
        }
        if (c == '{') {
            out.kind = JsonKind::Object;
            std::vector<JsonMember>& members = memberScratch[static_cast<size_t>(depth)];
            ParseMembers(members, depth);
            out.members.assign(std::make_move_iterator(members.begin()),
                               std::make_move_iterator(members.end()));
            // Leaves the list empty for the next container at this depth, which would otherwise
            // take over these members.
            members.clear();
        } else {
            out.kind = JsonKind::Array;
            std::vector<Json>& items = itemScratch[static_cast<size_t>(depth)];
            ParseItems(items, depth);
            out.items.assign(std::make_move_iterator(items.begin()),
                             std::make_move_iterator(items.end()));
            items.clear();
        }
    } else if (c == '"') {
        out.kind = JsonKind::String;
        ParseString(out.text);
    } else if (left >= 4 && std::memcmp(cur, "true", 4) == 0) {
        out.kind = JsonKind::Bool;
        out.boolean = true;
        cur += 4;
    } else if (left >= 5 && std::memcmp(cur, "false", 5) == 0) {
        out.kind = JsonKind::Bool;
        cur += 5;
    } else if (left >= 4 && std::memcmp(cur, "null", 4) == 0) {
        cur += 4;
    } else {
        // strtod needs a terminating zero, which the document need not have, so up to 64 bytes are
        // copied. The rest of a longer number stays at cur, where the enclosing container finds
        // neither comma nor bracket and fails.
        char buffer[65];
        const size_t n = left < 64 ? left : 64;
        std::memcpy(buffer, cur, n);
        buffer[n] = '\0';
        char* stop = buffer;
        const double value = StrtodC(buffer, &stop);
        // No number was read, so this is no JSON value. A closing bracket after a comma ends up
        // here too.
        if (stop == buffer) {
            error = true;
            return;
        }
        out.kind = JsonKind::Number;
        out.number = value;
        cur += stop - buffer;
    }
}

// A leading UTF-8 byte order mark is skipped. out is overwritten even when the result is false,
// and may then hold the part read before the error.
bool ParseContentJson(std::string_view document, Json& out) {
    const char* begin = document.data();
    const char* end = begin + document.size();
    if (document.size() >= 3 && static_cast<unsigned char>(begin[0]) == 0xEF &&
        static_cast<unsigned char>(begin[1]) == 0xBB &&
        static_cast<unsigned char>(begin[2]) == 0xBF) {
        begin += 3;
    }
    JsonParser parser;
    parser.cur = begin;
    parser.end = end;
    Json value;
    parser.ParseValue(value, 0);
    out = std::move(value);
    parser.SkipWhitespace();
    // Only white space may follow the value, and the root must be an object: "[1]" parses but
    // gives false.
    return !parser.error && parser.cur == parser.end && out.kind == JsonKind::Object;
}

}  // namespace lodestar
