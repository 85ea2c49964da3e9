/*
 * Builds the text of a desktop entry and writes it as an executable file. Name and folder get the
 * file's string escapes only, while the program path is first quoted as a command argument and
 * then escaped as well.
 */
#include "platform/desktop_entry.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace twplatform {

std::string DesktopStringValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A path /a$b is quoted as "/a\$b" and lands in the file as "/a\\$b"; a single backslash in the
// path ends up as four.
std::string DesktopExecArgument(std::string_view path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    // The string-value escapes are undone before the quoting is, so they go on last.
    return DesktopStringValue(quoted);
}

std::string ComposeDesktopEntry(std::string_view name, const std::filesystem::path& program,
                                const std::filesystem::path& workFolder) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + DesktopStringValue(name) + "\n";
    text += "Exec=" + DesktopExecArgument(program.string()) + "\n";
    text += "Path=" + DesktopStringValue(workFolder.string()) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool WriteDesktopEntry(const std::filesystem::path& file, std::string_view text) {
    // The replacement file is created without execute permission, so the mode is set after it is
    // in place. If only that step fails, the result is false although the new entry exists.
    if (!WriteFileAtomically(file, text)) return false;
    return ::chmod(file.c_str(), 0755) == 0;
}

}  // namespace twplatform
