// What the game start asks of the graphics system and the operating system.
//
// On this system a DirectX 12 capable device means a Vulkan physical device that is not a CPU
// implementation (libvulkan is loaded at run time; a machine without one has none, so
// Automatic picks DirectX 9 there). The DirectX 9 driver check and the Windows version and
// runtime checks have no equivalent here and pass. Adapter facts come from the DRM cards in
// sysfs (PCI vendor and device ids, the kernel driver's name and version); no driver date is
// recorded there, so it stays empty. Tests replace the probes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace twplatform {

// One display adapter as the crash report describes it.
struct AdapterFacts {
    std::string name;           // the adapter's description (here: its kernel driver's name)
    std::uint32_t vendorId = 0;  // PCI ids
    std::uint32_t deviceId = 0;
    bool software = false;       // a software renderer
    std::string driverVersion;   // empty when unknown
    std::string driverDate;      // "month-day-year", empty when unknown
};

class GraphicsProbe {
public:
    virtual ~GraphicsProbe() = default;
    // A hardware adapter can create a device of the DirectX 12 class.
    virtual bool HasDx12Device() = 0;
    // The default adapter's driver offers vertex and pixel shaders of version 3.0 or later.
    virtual bool Dx9DriverWorks() = 0;
    // The display adapters in the system's order.
    virtual std::vector<AdapterFacts> Adapters();
};

class OsVersion {
public:
    virtual ~OsVersion() = default;
    // The Windows build number the game's checks compare against.
    virtual std::uint32_t WindowsBuildNumber() = 0;
    // The universal C runtime the DirectX 12 game needs is present.
    virtual bool HasUniversalCrt() = 0;
    // The Windows version as major times 100 plus minor (10.0 gives 1000); 0 when unknown.
    virtual std::uint32_t WindowsVersion();
    // Bytes of the folder's drive available to this user; nullopt when the query fails.
    virtual std::optional<std::uint64_t> FreeBytesForUser(const std::filesystem::path& folder);
};

// The probes in use. In builds with test hooks, TW_FAKE_GRAPHICS ("dx12=0|1,dx9=0|1,
// build=N,ucrt=0|1,version=N,free=BYTES,gpu=VVVV:DDDD,driver=VERSION@M-D-Y", any subset)
// replaces the answers; gpu names one adapter (hexadecimal ids) with the driver facts.
GraphicsProbe& Graphics();
OsVersion& Os();

// Replaces the probes (tests); nullptr restores the system ones.
void SetGraphicsProbe(std::shared_ptr<GraphicsProbe> probe);
void SetOsVersion(std::shared_ptr<OsVersion> os);

}  // namespace twplatform
