// Path rules shared by every list of game files (update manifest, install marker, installer
// manifest, stamps, cabinet entries, folder scan).
//
// Listed paths are relative to the install folder, narrow printable ASCII, with "\" as the only
// separator. Lists are keyed and compared by the folded path: A to Z lowered, nothing else
// changed. "Wide" texts in this layer are UTF-8 std::strings (the engine's form of the
// system's UTF-16 texts); WidenAscii and NarrowPathAscii convert between the two forms.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace twlauncher {

// True only for a non-empty relative path with "\" separators, no "/", no empty, "." or ".."
// component, no component ending in "." or space, only printable ASCII without < > : " | ? *,
// and no device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before the first ".", any case).
bool IsSafeRelativePath(std::string_view path);

// The same text with A to Z lowered; every other byte unchanged.
std::string FoldAscii(std::string_view text);

// The key of a relative path found on disk (UTF-8): "/" becomes "\", A to Z lowered.
std::string FoldPathKeyWide(std::string_view widePath);

// UTF-8 text to narrow ASCII: each UTF-16 unit of the text below 128 becomes that byte, every
// other unit becomes "?" (so a character outside the BMP gives "??").
std::string NarrowPathAscii(std::string_view widePath);

// Narrow text to UTF-8: each byte becomes the character of the same number (ASCII unchanged).
std::string WidenAscii(std::string_view narrow);

// Byte order of the two texts after FoldAscii, without making folded copies: below 0, 0 or
// above 0.
int CompareFolded(std::string_view a, std::string_view b);

// True when text, folded, begins with foldedPrefix (which is already folded).
bool StartsWithFolded(std::string_view text, std::string_view foldedPrefix);

// True for the paths no list may contain, in any letter case: "play tamblewick.exe" and
// anything beginning with ".tw-" (the launcher copy and the launcher's own state files and
// working folders).
bool IsReservedPath(std::string_view path);

// True for exactly 64 bytes of "0"-"9" and "a"-"f".
bool IsLowerHexSha256(std::string_view text);

// The four folded paths every update manifest, install marker and installer manifest lists.
const std::array<std::string_view, 4>& RequiredGameFiles();

// The name of the launcher copy at the top of the install folder.
inline constexpr std::string_view kLauncherFileName = "Play Tamblewick.exe";

}  // namespace twlauncher
