// Watch mode: a second launcher process that follows one game run to its end, and the check
// at window start for a run that no watcher finished.
#pragma once

#include <cstdint>

#include "crash/crash_report_config.h"

namespace twlauncher {

// Follows the game process to its end, records and analyses the run, and may show the
// crash dialog and send a report. Always returns 0, the watch mode's exit code.
int WatchGame(const CrashReportConfig& config, std::uint32_t pid, bool dx9);

// At window start, before the renderer choice is read: a run recorded as running whose game
// has ended is analysed and handled like a game exit (without an exit code). A live game is
// left alone.
void CheckLeftoverSession(const CrashReportConfig& config);

}  // namespace twlauncher
