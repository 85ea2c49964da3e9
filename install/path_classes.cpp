/*
 * Sorts folded relative paths into volatile, Stonemark and Mossling ones by plain text comparison,
 * without touching the disk. Matching is exact, so callers must pass lower-case paths with
 * backslashes.
 */
#include "install/path_classes.h"

#include <array>

namespace twlauncher {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool IsVolatilePath(std::string_view foldedPath) {
    return StartsWith(foldedPath, "tamblewickdemo\\cache\\") ||
           StartsWith(foldedPath, "tamblewickdemo\\data\\shaders\\generated\\") ||
           foldedPath == "appsettings.ini" || EndsWith(foldedPath, "\\appsettings.ini");
}

namespace {

// The closing backslash keeps a sibling such as "content\stonemark2\" from matching.
constexpr std::array<std::string_view, 1> kStonemarkPrefixes{
    "tamblewickdemo\\content\\stonemark\\"};
constexpr std::array<std::string_view, 2> kMosslingPrefixes{
    "tamblewickdemo\\content\\mossling\\", "tamblewickdemo\\content\\ui\\data\\custom\\mossling\\"};

bool StartsWithAny(std::string_view s, std::span<const std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (StartsWith(s, prefix)) return true;
    }
    return false;
}

}  // namespace

bool IsStonemarkPath(std::string_view foldedPath) {
    return StartsWithAny(foldedPath, kStonemarkPrefixes);
}

bool IsMosslingPath(std::string_view foldedPath) {
    return StartsWithAny(foldedPath, kMosslingPrefixes);
}

// The spans point at constants that live as long as the program, so callers may keep them.
std::span<const std::string_view> StonemarkPathPrefixes() { return kStonemarkPrefixes; }
std::span<const std::string_view> MosslingPathPrefixes() { return kMosslingPrefixes; }

}  // namespace twlauncher
