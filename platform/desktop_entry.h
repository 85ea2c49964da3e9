// Desktop shortcuts as XDG desktop entries ("Name.desktop" files in the desktop folder).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace twplatform {

// One program path as a quoted argument of an Exec key, written as it must appear in the
// file: the path in double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash and
// `%` doubled (no field code), then the string-value escapes of the file applied (`\` to
// `\\`, newline, tab and carriage return to `\n`, `\t`, `\r`). Whatever the path holds, the
// entry starts exactly that one file.
std::string DesktopExecArgument(std::string_view path);

// A string value (Name, Path) with the file's escapes applied.
std::string DesktopStringValue(std::string_view text);

// The text of an application entry that starts program in workFolder.
std::string ComposeDesktopEntry(std::string_view name, const std::filesystem::path& program,
                                const std::filesystem::path& workFolder);

// Writes the entry to file whole (through a temporary file) and makes it executable, as the
// desktop expects of a trusted launcher. False on failure.
bool WriteDesktopEntry(const std::filesystem::path& file, std::string_view text);

}  // namespace twplatform
