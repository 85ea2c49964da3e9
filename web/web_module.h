// Installing the web window's functions where the launcher window calls them.
#pragma once

#include "window/web_host.h"

namespace checkout {

// Fills host with the web window's functions (before the launcher window is made, which takes
// the loader slot only if set then); animationsEnabled answers the desktop's animation setting.
// Turns the engine's sandbox off when running as root, which it does not support.
void InstallWebHost(WebHostFunctions& host, bool (*animationsEnabled)() = nullptr);

}  // namespace checkout
