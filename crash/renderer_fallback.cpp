#include "crash/renderer_fallback.h"

#include <filesystem>
#include <system_error>

namespace twlauncher {

void ResetRendererFallback(const std::string& installDir) {
    if (installDir.empty()) return;
    const std::filesystem::path folder(installDir);
    std::error_code ec;
    std::filesystem::remove(folder / ".tw-launcher-fallback", ec);
    std::filesystem::remove(folder / ".tw-launcher-crashes", ec);
}

}  // namespace twlauncher
