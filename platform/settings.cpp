/*
 * Keeps one value in a small ini file below the user's config folder. Reading scans for the first
 * matching key inside the right section; writing replaces the whole file, so other sections, keys
 * or comments in it are not kept.
 */
#include "platform/settings.h"

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"

namespace twplatform {
namespace fs = std::filesystem;
namespace {
constexpr const char* kSection = "[Launcher]";
constexpr const char* kKey = "InstallPath=";
constexpr size_t kMaxValueBytes = 65536;
}  // namespace

fs::path SettingsFilePath() {
    fs::path base = UserConfigHome();
    // An empty path means there is no config folder; the reader then reports no value and the
    // writer fails.
    if (base.empty()) return {};
    return base / "TamblewickLodestar" / "launcher.ini";
}

std::optional<std::string> ReadInstallPathSetting() {
    fs::path file = SettingsFilePath();
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // getline removes only the line feed, so a file with CRLF line ends still carries the
        // carriage return here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = (line == kSection);
            continue;
        }
        if (inSection && line.rfind(kKey, 0) == 0) {
            std::string value = line.substr(std::string(kKey).size());
            // A value of 65536 bytes or more counts as missing instead of being cut short to a
            // different folder.
            if (value.size() >= kMaxValueBytes) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

bool WriteInstallPathSetting(const std::string& folder) {
    if (folder.find('\n') != std::string::npos || folder.find('\r') != std::string::npos) {
        return false;  // one value per line: a line break would forge the file
    }
    fs::path file = SettingsFilePath();
    if (file.empty()) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ostringstream text;
    text << kSection << "\n" << kKey << folder << "\n";
    return WriteFileAtomically(file, text.str());
}

}  // namespace twplatform
