// What may help after a crash: the advice lines and the links the crash dialog offers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "crash/graphics_facts.h"
#include "crash/session_analysis.h"

namespace twlauncher {

struct CrashAdvice {
    std::vector<std::string> lines;  // UTF-8, in order
    bool offerRepair = false;
    bool offerDx9 = false;
    std::string driverUrl;  // the vendor's driver page, empty for other vendors
};

// Builds the advice for a crashed run. Runs a full verification of the installation, so it
// may take long.
CrashAdvice BuildCrashAdvice(const std::filesystem::path& installFolder,
                             const SessionAnalysis& analysis, const GpuDriverInfo& gpu);

}  // namespace twlauncher
