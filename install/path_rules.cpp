#include "install/path_rules.h"

#include "platform/text.h"

namespace twlauncher {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsDeviceName(std::string_view component) {
    std::string_view name = component.substr(0, component.find('.'));
    std::string lower = FoldAscii(name);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
    if (lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0))
        return lower[3] >= '1' && lower[3] <= '9';
    return false;
}

bool IsSafeComponent(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    if (c.back() == '.' || c.back() == ' ') return false;
    for (char ch : c) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b > 0x7E) return false;
        switch (ch) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    return !IsDeviceName(c);
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '\\') return false;
    if (path.find('/') != std::string_view::npos) return false;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view component = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!IsSafeComponent(component)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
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
    for (char16_t u : units) out.push_back(u < 128 ? static_cast<char>(u) : '?');
    return out;
}

std::string WidenAscii(std::string_view narrow) {
    std::string out;
    out.reserve(narrow.size());
    for (char c : narrow) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

bool IsReservedPath(std::string_view foldedPath) {
    return foldedPath == "play tamblewick.exe" || foldedPath.substr(0, 4) == ".tw-";
}

bool IsLowerHexSha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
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
