/*
 * Works out which adapter a crashed run used and which driver it has. ReadGpuDriverInfo takes the
 * ids from the crash text when they are there, compares them with the platform's adapter list, and
 * then looks up the driver by the ids it ended with. Questions about the Windows version go to the
 * platform layer.
 */
#include "crash/graphics_facts.h"

#include <cstdio>

#include "platform/graphics_probe.h"

namespace twlauncher {

GpuDriverInfo ReadGpuDriverInfo(const std::string& crashText) {
    GpuDriverInfo info;
    if (const size_t at = crashText.find("gpu vendor 0x"); at != std::string::npos) {
        const std::string from = crashText.substr(at, 96);  // sscanf needs a terminated text
        unsigned vendor = 0, device = 0;
        std::sscanf(from.c_str(), "gpu vendor 0x%X device 0x%X", &vendor, &device);
        info.vendorId = vendor;
        info.deviceId = device;
    }
    const bool idsKnown = info.vendorId != 0;
    for (const auto& a : twplatform::Graphics().Adapters()) {
        if (a.name.empty() || a.software || a.vendorId == 0x1414) continue;
        // Ids from the crash text must both match; if no adapter has them, they stay in info and
        // the name stays empty.
        if (idsKnown && (a.vendorId != info.vendorId || a.deviceId != info.deviceId)) continue;
        info.adapterName = a.name;
        info.vendorId = a.vendorId;
        info.deviceId = a.deviceId;
        break;
    }
    if (info.vendorId != 0) {
        for (const auto& a : twplatform::Graphics().Adapters()) {
            if (a.vendorId != info.vendorId || a.deviceId != info.deviceId) continue;
            info.driverDate = a.driverDate;
            info.driverVersion = a.driverVersion;
            // "3-14-2024" gives 3, 14 and 2024; "3-14" leaves the year at 0.
            int month = 0, day = 0, year = 0;
            // What the pattern matched counts, as far as it got.
            std::sscanf(info.driverDate.c_str(), "%d-%d-%d", &month, &day, &year);
            info.driverMonth = month;
            info.driverDay = day;
            info.driverYear = year;
            break;
        }
    }
    return info;
}

WindowsVersionInfo QueryWindowsVersion() {
    return {twplatform::Os().WindowsBuildNumber(), twplatform::Os().WindowsVersion()};
}

// Build 19040 itself gives false, 19041 gives true.
bool WindowsSupportsDx12() { return QueryWindowsVersion().build > 19040; }

}  // namespace twlauncher
