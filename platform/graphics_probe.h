// What the game start asks of the graphics system and the operating system.
//
// On this system a DirectX 12 capable device means a Vulkan physical device that is not a CPU
// implementation (libvulkan is loaded at run time; a machine without one has none, so
// Automatic picks DirectX 9 there). The DirectX 9 driver check and the Windows version and
// runtime checks have no equivalent here and pass. Tests replace the probes.
#pragma once

#include <cstdint>
#include <memory>

namespace twplatform {

class GraphicsProbe {
public:
    virtual ~GraphicsProbe() = default;
    // A hardware adapter can create a device of the DirectX 12 class.
    virtual bool HasDx12Device() = 0;
    // The default adapter's driver offers vertex and pixel shaders of version 3.0 or later.
    virtual bool Dx9DriverWorks() = 0;
};

class OsVersion {
public:
    virtual ~OsVersion() = default;
    // The Windows build number the game's checks compare against.
    virtual std::uint32_t WindowsBuildNumber() = 0;
    // The universal C runtime the DirectX 12 game needs is present.
    virtual bool HasUniversalCrt() = 0;
};

// The probes in use. In builds with test hooks, TW_FAKE_GRAPHICS ("dx12=0|1,dx9=0|1,
// build=N,ucrt=0|1", any subset) replaces the answers.
GraphicsProbe& Graphics();
OsVersion& Os();

// Replaces the probes (tests); nullptr restores the system ones.
void SetGraphicsProbe(std::shared_ptr<GraphicsProbe> probe);
void SetOsVersion(std::shared_ptr<OsVersion> os);

}  // namespace twplatform
