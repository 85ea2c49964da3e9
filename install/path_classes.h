// Classes of folded game-file paths: files the game rewrites itself, and the two add-ons.
#pragma once

#include <span>
#include <string_view>

namespace twlauncher {

// Files the game rewrites itself: "tamblewickdemo\cache\...",
// "tamblewickdemo\data\shaders\generated\...", "appsettings.ini" and "...\appsettings.ini".
// Installed only when missing, never compared, stamped or carried over by a reinstall.
bool IsVolatilePath(std::string_view foldedPath);

// Paths of the Stonemark add-on ("tamblewickdemo\content\stonemark\...").
bool IsStonemarkPath(std::string_view foldedPath);

// Paths of the Mossling add-on ("tamblewickdemo\content\mossling\..." and
// "tamblewickdemo\content\ui\data\custom\mossling\...").
bool IsMosslingPath(std::string_view foldedPath);

// The folded prefixes each add-on's paths start with (disjoint, none a prefix of another), for
// callers that look up an add-on's rows in a list kept in key order.
std::span<const std::string_view> StonemarkPathPrefixes();
std::span<const std::string_view> MosslingPathPrefixes();

}  // namespace twlauncher
