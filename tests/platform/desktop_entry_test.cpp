// The Exec line of a desktop shortcut always starts the one file it names: it is read back here
// the way a desktop reads it (string escapes first, then the quoting, then the field codes).
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::string UndoStringEscapes(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The arguments of an Exec value, or nullopt when it is malformed or names a field code.
std::optional<std::vector<std::string>> SplitExec(const std::string& value) {
    const std::string text = UndoStringEscapes(value);
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == '"') break;
                if (text[i] == '\\') {
                    if (++i >= text.size()) return std::nullopt;
                    if (std::string("\"`$\\").find(text[i]) == std::string::npos)
                        return std::nullopt;
                } else if (std::string("`$").find(text[i]) != std::string::npos) {
                    return std::nullopt;  // must have been escaped
                }
                arg += text[i];
            }
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ') {
                if (std::string("\"'\\><~|&;$*?#()`").find(text[i]) != std::string::npos) {
                    return std::nullopt;  // reserved outside quotes
                }
                arg += text[i++];
            }
        }
        std::string expanded;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] == '%') {
                if (k + 1 < arg.size() && arg[k + 1] == '%') {
                    expanded += '%';
                    ++k;
                    continue;
                }
                return std::nullopt;  // a field code would be replaced by the desktop
            }
            expanded += arg[k];
        }
        args.push_back(expanded);
    }
    return args;
}

TEST(DesktopEntryTest, ExecStartsExactlyTheNamedFile) {
    const char* paths[] = {
        "/home/p/Games/Tamblewick/Play Tamblewick.exe",
        "/home/p/a \"quoted\" name/Play Tamblewick.exe",
        "/home/p/$HOME and $(rm -rf ~)/Play Tamblewick.exe",
        "/home/p/`touch x`/Play Tamblewick.exe",
        "/home/p/back\\slash\\\\twice/Play Tamblewick.exe",
        "/home/p/%f %u %%/Play Tamblewick.exe",
        "/home/p/new\nline\ttab\rcr/Play Tamblewick.exe",
        "/home/p/semi;colon & pipe | 'single'/Play Tamblewick.exe",
        "/home/p/Spiele \xc3\xbc\xe6\xbc\xa2/Play Tamblewick.exe",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::string arg = twplatform::DesktopExecArgument(path);
        EXPECT_EQ(arg.find('\n'), std::string::npos);
        auto split = SplitExec(arg);
        ASSERT_TRUE(split.has_value()) << arg;
        EXPECT_EQ(*split, std::vector<std::string>{path}) << arg;
    }
}

TEST(DesktopEntryTest, TheEntryNamesTheProgramAndItsFolder) {
    const std::string entry = twplatform::ComposeDesktopEntry(
        "Play Tamblewick", "/g/a\\b/Play Tamblewick.exe", "/g/a\\b");
    EXPECT_EQ(entry,
              "[Desktop Entry]\nType=Application\nName=Play Tamblewick\n"
              "Exec=\"/g/a\\\\\\\\b/Play Tamblewick.exe\"\nPath=/g/a\\\\b\nTerminal=false\n");
}

}  // namespace
