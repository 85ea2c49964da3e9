// The program entry: options, run mode, restart and shutdown.
#pragma once

namespace twlauncher {

// Runs the launcher with its command line and returns the process exit code.
int LauncherMain(int argc, char** argv);

}  // namespace twlauncher
