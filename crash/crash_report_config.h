// What the launcher hands to the crash watcher and reporter.
#pragma once

#include <string>

namespace twlauncher {

struct CrashReportConfig {
    std::string installDir;  // the install folder
    std::string reportUrl;   // where crash reports are sent
    std::string buildTag;    // the launcher's build tag
};

}  // namespace twlauncher
