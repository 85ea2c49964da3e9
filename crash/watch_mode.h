// Watch mode: a second launcher process that follows one game run to its end.
#pragma once

#include <cstdint>

#include "crash/crash_report_config.h"

namespace twlauncher {

// Follows the game process to its end, records and analyses the run, and may show the
// crash dialog and send a report. Always returns 0, the watch mode's exit code.
int WatchGame(const CrashReportConfig& config, std::uint32_t pid, bool dx9);

}  // namespace twlauncher
