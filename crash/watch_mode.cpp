#include "crash/watch_mode.h"

#include <cstdio>

namespace twlauncher {

int WatchGame(const CrashReportConfig&, std::uint32_t, bool) {
    std::fputs("Watching a game run is not built yet.\n", stderr);
    return 0;
}

}  // namespace twlauncher
