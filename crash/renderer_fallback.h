// The state files of the automatic DirectX 12 to DirectX 9 fallback.
#pragma once

#include <string>

namespace twlauncher {

// Deletes ".tw-launcher-fallback" and ".tw-launcher-crashes" in the install folder, so that a
// renderer the player picks again starts with a clean record. Missing files are fine.
void ResetRendererFallback(const std::string& installDir);

}  // namespace twlauncher
