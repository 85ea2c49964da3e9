// The launcher's main window.
#pragma once

namespace lodestar {

// The whole window mode: creates the application and the window, runs the message loop until
// the window is destroyed and returns AppState's exitCode.
int RunLauncherWindow();

}  // namespace lodestar
