// Facts about the machine's graphics and system: the adapter and driver of a crashed run, the
// Windows version and the DirectX 12 build threshold.
#pragma once

#include <cstdint>
#include <string>

namespace twlauncher {

struct GpuDriverInfo {
    std::string adapterName;
    std::string driverVersion;
    std::string driverDate;                                       // month-day-year as recorded
    std::uint32_t vendorId = 0, deviceId = 0;                     // PCI ids, 0 when unknown
    std::int32_t driverYear = 0, driverMonth = 0, driverDay = 0;  // from driverDate, 0 unknown
};

// The adapter the game used (its ids from "gpu vendor 0x.. device 0x.." in the crash text,
// else the first hardware adapter) and its driver. Never fails.
GpuDriverInfo ReadGpuDriverInfo(const std::string& crashText);

struct WindowsVersionInfo {
    std::uint32_t build = 0;
    std::uint32_t majorMinor = 0;  // major * 100 + minor, 0 when unknown
};
WindowsVersionInfo QueryWindowsVersion();

// True when the system is new enough for the DirectX 12 game (Windows build above 19040).
bool WindowsSupportsDx12();

}  // namespace twlauncher
