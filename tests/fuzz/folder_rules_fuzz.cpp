// The install-folder rules on arbitrary folder texts (they come from the command line and the
// stored install path): every refusal is one of the rule texts, and an accepted folder is
// absolute, below "/", and free of "." and ".." elements and doubled separators.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "install/folder_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // A path handed to the system ends at its first NUL; no caller can pass one.
    if (text.find('\0') != std::string::npos) return 0;
    try {
        std::string got = twlauncher::NormalizeInstallFolder(text).string();
        if (got.size() < 2 || got[0] != '/' || got.back() == '/') std::abort();
        if (got.find("//") != std::string::npos) std::abort();
        if (got.find("/./") != std::string::npos || got.find("/../") != std::string::npos)
            std::abort();
        if (got.ends_with("/.") || got.ends_with("/..")) std::abort();
    } catch (const std::runtime_error& e) {
        std::string_view what = e.what();
        if (what != "Choose an absolute local install folder." &&
            what != "Install folder cannot contain parent traversal." &&
            what != "Choose a folder below the drive root." &&
            what != "Install path contains a link or junction." &&
            what != "Cannot inspect install path.") {
            std::abort();
        }
    }
    return 0;
}
