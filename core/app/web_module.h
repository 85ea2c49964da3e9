// Loading the web window module carried inside the launcher (window mode only).
#pragma once

namespace twlauncher {

// Loads the module and installs its functions in checkout::WebHost(). False (and the window
// opens web addresses in the browser) when it cannot be loaded.
bool LoadWebModule();
// Releases the module's views and profiles; nothing when it was not loaded.
void ShutdownWebModule();

}  // namespace twlauncher
