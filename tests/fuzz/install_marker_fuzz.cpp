// The marker parser on arbitrary bytes. A marker it accepts must survive being rewritten in the
// launcher-first form and read again: same build, serial and rows.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "install/install_marker.h"
#include "install/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    twlauncher::InstallManifest m;
    try {
        twlauncher::ParseInstallManifest(m, text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string launcher(64, 'c');
    std::string rewritten = twlauncher::ComposeLauncherFirstMarker(m, launcher);
    twlauncher::InstallManifest again;
    try {
        twlauncher::ParseInstallManifest(again, rewritten);
    } catch (const std::runtime_error&) {
        std::abort();
    }
    if (again.build != m.build || again.serial != m.serial || again.launcherSha256 != launcher ||
        again.files.size() != m.files.size()) {
        std::abort();
    }
    for (auto a = m.files.begin(), b = again.files.begin(); a != m.files.end(); ++a, ++b) {
        if (a->first != b->first || a->second.path != b->second.path ||
            a->second.sha256 != b->second.sha256 ||
            a->second.cabinetName != b->second.cabinetName ||
            a->first != twlauncher::FoldAscii(a->second.path)) {
            std::abort();
        }
    }
    return 0;
}
