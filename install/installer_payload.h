// Whether this launcher file carries the game as an installer payload.
#pragma once

#include <filesystem>

namespace twlauncher {

// True when the launcher's own file carries a cabinet payload (read from its trailer; the
// payload itself is not loaded).
bool HasInstallerPayload();

}  // namespace twlauncher
