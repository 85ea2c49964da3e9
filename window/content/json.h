// The JSON value that every content document is read through, and its parser.
//
// Readers never fail: a lookup by key or index that finds nothing gives a shared null value, so
// lookups can be chained, and the conversions give an empty text, 0 or the caller's fallback.
// The parser is strict about structure (no trailing commas, no comments, string keys only) and
// lenient about content (string bytes are kept as they are, numbers are what strtod reads).
//
// This header and json.cpp use only the standard library, so that the parser can be fuzzed on
// its own; the wide-text readers for the window are in json_text.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lodestar {

enum class JsonKind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonMember;

// One JSON value. Every field is present whatever the kind; only the field of its own kind is
// meaningful, the others stay false, 0 or empty. Copies are deep, moves take the text and arrays.
struct Json {
    JsonKind kind = JsonKind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                 // UTF-8, escapes resolved
    std::vector<Json> items;          // Array elements in document order
    std::vector<JsonMember> members;  // Object members in document order, duplicates kept

    // The value of the first member whose key has exactly these bytes; the shared null of Get
    // when this is no Object or no member matches.
    const Json& Get(std::string_view key) const;
    // The element at the index; the shared null of At when this is no Array or out of range.
    const Json& At(uint64_t index) const;
    // Array: element count; Object: member count (duplicates counted); else 0.
    uint64_t Size() const;
    // Bool: its value; Number: not 0 (NaN is true); String: not empty; Array, Object: true.
    bool Truthy() const;
    // String: its text; Number: decimal of the value truncated toward zero to signed 64 bits
    // (NaN, infinities and out-of-range values give -9223372036854775808); else empty.
    std::string AsString() const;
    // Number: rounded to nearest, halves away from zero; NaN, infinities and values outside
    // the signed 64-bit range give 0. Every other kind gives the fallback.
    int64_t AsInteger(int64_t fallback) const;
};

struct JsonMember {
    std::string key;  // UTF-8, escapes resolved
    Json value;
};

// The state of one parse over [cur, end).
struct JsonParser {
    const char* cur = nullptr;
    const char* end = nullptr;
    bool error = false;  // set at the first syntax error, never cleared

    // Fills out with the value at cur; depth is 0 for the root, +1 per container level, and a
    // value deeper than 64 is an error.
    void ParseValue(Json& out, int32_t depth);
    // Reads the string whose opening quote is at cur.
    void ParseString(std::string& s);
    // Skips whitespace; consumes c and gives true when it comes next, else false (no error).
    bool Expect(char c);
    // The value of the next four bytes as hexadecimal digits; bad digits or too few bytes set
    // error.
    uint32_t ReadHex4();
    // Skips space, tab, line feed and carriage return (nothing else).
    void SkipWhitespace();

    // The members of an object whose "{" was consumed, and the elements of an array whose "["
    // was consumed, appended to the list given.
    void ParseMembers(std::vector<JsonMember>& members, int32_t depth);
    void ParseItems(std::vector<Json>& items, int32_t depth);

    // One scratch list per depth (0 to 64) that a container's children are collected in.
    std::vector<std::vector<JsonMember>> memberScratch;
    std::vector<std::vector<Json>> itemScratch;
};

// Parses a whole document (an optional UTF-8 byte order mark, one value, then only whitespace).
// True only when that succeeded and the value is an Object; out receives what was parsed in
// every case, so a damaged document still gives its readable beginning.
bool ParseContentJson(std::string_view document, Json& out);

}  // namespace lodestar
