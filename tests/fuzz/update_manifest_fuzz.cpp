// The manifest parser on arbitrary bytes: a refusal, or a manifest whose every entry obeys the
// path rules under its folded key.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "install/path_rules.h"
#include "install/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        twlauncher::UpdateManifest m = twlauncher::ParseUpdateManifest(text);
        if (m.files.empty() || !twlauncher::IsValidBuildId(m.build)) std::abort();
        if (!twlauncher::IsLowerHexSha256(m.launcherSha256)) std::abort();
        for (const auto& [key, f] : m.files) {
            if (key != twlauncher::FoldAscii(f.path) || !twlauncher::IsSafeRelativePath(f.path) ||
                twlauncher::IsReservedPath(key) || !twlauncher::IsLowerHexSha256(f.sha256)) {
                std::abort();
            }
        }
        for (std::string_view required : twlauncher::RequiredGameFiles()) {
            if (!m.files.count(std::string(required))) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
