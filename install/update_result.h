// What an update run reports, and the callbacks it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace twlauncher {

struct UpdateResult {
    std::string build;                  // the channel's build text
    std::uint64_t filesInstalled = 0;   // manifest paths placed by this run
    std::uint64_t bytesDownloaded = 0;  // listed sizes of the contents transferred
    bool launcherUpdated = false;       // the installed launcher copy was replaced
    bool upToDate = false;              // nothing needed doing
    bool stonemarkSelected = false;
    std::uint64_t stonemarkFiles = 0;
    std::uint64_t stonemarkBytes = 0;
    std::uint64_t mosslingBytes = 0;
    bool mosslingSelected = false;
    std::uint64_t mosslingFiles = 0;
};

// Percent 0 to 100 and a status text (UTF-8); may be called from worker threads, one call at a
// time. May be empty.
using ProgressCallback = std::function<void(unsigned percent, const std::string& text)>;

// Called at most once per run, before any transfer, with the planned result. May be empty.
using PlanCallback = std::function<void(const UpdateResult&)>;

}  // namespace twlauncher
