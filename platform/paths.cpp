/*
 * Works out the user's folders from environment variables, falling back to places below the home
 * folder, and finds the running executable. An empty path reports that no folder was found, while
 * OwnExePath throws instead.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace twplatform {
namespace fs = std::filesystem;
namespace {

fs::path HomeDir() {
    // An empty HOME counts as unset, and the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

fs::path XdgDir(const char* var, const char* fallbackBelowHome) {
    // A relative value is ignored, as the XDG specification asks.
    if (const char* v = std::getenv(var); v && *v && v[0] == '/') return v;
    fs::path home = HomeDir();
    if (home.empty()) return {};
    return home / fallbackBelowHome;
}

}  // namespace

fs::path OwnExePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // The limit keeps the path within what the rest of the launcher accepts.
    if (ec || p.empty() || p.native().size() >= 32768) {
        throw std::runtime_error("Cannot locate the launcher.");
    }
    return p;
}

fs::path UserDataHome() { return XdgDir("XDG_DATA_HOME", ".local/share"); }

fs::path UserConfigHome() { return XdgDir("XDG_CONFIG_HOME", ".config"); }

fs::path UserDesktopDir() {
    fs::path home = HomeDir();
    fs::path dirsFile = UserConfigHome() / "user-dirs.dirs";
    std::ifstream in(dirsFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // With home /home/u, the line XDG_DESKTOP_DIR="$HOME/Desk" loses its quotes, then the 5
        // characters of $HOME, and gives /home/u/Desk. A result that is not absolute is skipped
        // and the search goes on.
        if (v.rfind("$HOME", 0) == 0) v = home.string() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return home.empty() ? fs::path{} : home / "Desktop";
}

fs::path UserRuntimeDir() {
    fs::path dir;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v && v[0] == '/') {
        dir = fs::path(v) / "TamblewickLodestar";
    } else {
        // The user id keeps the folders of different users apart in the shared temporary
        // directory.
        dir = fs::temp_directory_path() / ("TamblewickLodestar-" + std::to_string(getuid()));
    }
    ::mkdir(dir.c_str(), 0700);
    // A folder that already exists is returned as it is; OpenLockFile checks its type, owner and
    // mode before using it.
    return dir;
}

}  // namespace twplatform
