// The program entry: options, run mode, restart and shutdown.
#pragma once

#include "crash/crash_report_config.h"

namespace twlauncher {

// Runs the launcher with its command line and returns the process exit code.
int LauncherMain(int argc, char** argv);

// The settings handed to the crash watcher: install folder, report address, build tag.
CrashReportConfig MakeCrashReportConfig();

}  // namespace twlauncher
