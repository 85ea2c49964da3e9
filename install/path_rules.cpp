/*
 * Decides which relative paths a game-file list may hold and produces the texts such lists are
 * keyed by. The path check runs once over the bytes and hands each part between backslashes to a
 * shape test, which also rules out Windows device names. Folding, comparing and prefix matching
 * share one ASCII lowering step, so CompareFolded orders unfolded texts just as their FoldAscii
 * keys sort. Nothing here touches the disk or keeps state between calls.
 */
#include "install/path_rules.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace twlauncher {
namespace {

char LowerAscii(char c) {
    return static_cast<char>(c + ((c >= 'A' && c <= 'Z') ? ('a' - 'A') : 0));
}

// Windows reserves these names whatever extension follows, so the text before the first dot
// decides: "NUL.tar.gz" is tested as "nul" and matches, while "console" is too long and "com0"
// lacks a digit from 1 to 9.
bool IsDeviceName(std::string_view component) {
    std::string_view name = component.substr(0, component.find('.'));
    if (name.size() != 3 && name.size() != 4) return false;
    char lower[4] = {};
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = LowerAscii(name[i]);
    const std::string_view stem(lower, 3);
    if (name.size() == 3) return stem == "con" || stem == "prn" || stem == "aux" || stem == "nul";
    return (stem == "com" || stem == "lpt") && lower[3] >= '1' && lower[3] <= '9';
}

// Printable ASCII but the characters Windows refuses in a file name, and "/" (listed paths
// separate their parts with "\" only).
constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0x20; b <= 0x7E; ++b) table[b] = true;
    // The backslash stays true in the table, but the path check takes it as a separator before any
    // lookup.
    for (unsigned char c : std::string_view("<>:\"|?*/")) table[c] = false;
    return table;
}();

constexpr std::array<bool, 256> kLowerHexDigits = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("0123456789abcdef")) table[c] = true;
    return table;
}();

// The rules of one part between separators, its bytes already checked.
bool IsSafeComponentShape(std::string_view c) {
    // An empty part comes from a doubled or trailing separator.
    if (c.empty() || c == "." || c == "..") return false;
    // Windows drops trailing dots and spaces, so "a.dll." and "a.dll" would be one file under two
    // keys.
    if (c.back() == '.' || c.back() == ' ') return false;
    return !IsDeviceName(c);
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '\\') return false;
    // One pass: every byte is checked, and each part when its separator (or the end) is met.
    std::size_t start = 0;
    bool bytes = true;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '\\') {
            if (!IsSafeComponentShape(path.substr(start, i - start))) return false;
            start = i + 1;
        } else {
            bytes &= kNameBytes[static_cast<unsigned char>(c)];
        }
    }
    // The last part has no separator after it. For "bin\" start equals the size, so the part is
    // empty and the path is refused.
    return bytes && IsSafeComponentShape(path.substr(start));
}

std::string FoldAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string FoldPathKeyWide(std::string_view widePath) {
    std::string out(widePath);
    for (char& c : out) c = (c == '/') ? '\\' : LowerAscii(c);
    return out;
}

std::string NarrowPathAscii(std::string_view widePath) {
    std::u16string units = twplatform::Utf8ToUtf16(widePath);
    std::string out;
    out.reserve(units.size());
    // IsSafeRelativePath refuses "?", so a name with a character outside ASCII cannot turn into an
    // acceptable listed path.
    for (char16_t u : units) out.push_back(u < 128 ? static_cast<char>(u) : '?');
    return out;
}

std::string WidenAscii(std::string_view narrow) {
    unsigned char high = 0;
    for (char c : narrow) high |= static_cast<unsigned char>(c);
    if (high < 0x80) return std::string(narrow);
    std::string out;
    out.reserve(narrow.size());
    for (char c : narrow) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Bytes from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

int CompareFolded(std::string_view a, std::string_view b) {
    // Neighbouring rows of a list share long prefixes in the same letter case, so bytes are
    // folded only where they differ.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // Folding comes before ordering because it can reverse the result: "_" (0x5F) is above "B"
        // (0x42) but below "b" (0x62). Unsigned bytes keep values from 0x80 up after ASCII.
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithFolded(std::string_view text, std::string_view foldedPrefix) {
    return text.size() >= foldedPrefix.size() &&
           CompareFolded(text.substr(0, foldedPrefix.size()), foldedPrefix) == 0;
}

bool IsReservedPath(std::string_view path) {
    return CompareFolded(path, "play tamblewick.exe") == 0 || StartsWithFolded(path, ".tw-");
}

bool IsLowerHexSha256(std::string_view text) {
    if (text.size() != 64) return false;
    // No early exit: the digits of a hash are random, so a branch per digit mostly mispredicts.
    bool hex = true;
    for (char c : text) hex &= kLowerHexDigits[static_cast<unsigned char>(c)];
    return hex;
}

const std::array<std::string_view, 4>& RequiredGameFiles() {
    static constexpr std::array<std::string_view, 4> kFiles = {
        "tamblewickdemo\\bin\\x64\\tamblewicklodestar.exe",
        "tamblewickdemo\\bin\\x64\\d3dx9_42.dll",
        "tamblewickdemo\\bin\\x64\\d3dcompiler_42.dll",
        "tamblewickdemo\\bin\\x64\\d3dcompiler_47.dll",
    };
    return kFiles;
}

}  // namespace twlauncher
