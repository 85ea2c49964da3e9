/*
 * Answers questions about graphics adapters and the operating system through two shared objects,
 * one per interface, which are created on first use and can be replaced by the setters. The system
 * versions read sysfs, query Vulkan through a library loaded at run time, or return fixed values.
 * In builds with TW_TEST_HOOKS, a non-empty TW_FAKE_GRAPHICS puts a single fake object behind both
 * interfaces instead. One mutex guards the two pointers, but not the calls made on the objects
 * afterwards.
 */
#include "platform/graphics_probe.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/fs.h"

namespace twplatform {
namespace {

// Sysfs values end in a newline, which would otherwise stay in the version strings: "0x1234\n"
// gives "0x1234".
std::string FirstLine(const std::filesystem::path& file) {
    std::string text = ReadFileTail(file, 256);
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// Base 16 accepts the text with or without a 0x prefix, so "0x1a2b" and "1a2b" both give 6699.
// Text that does not start with a hex number gives 0.
std::uint32_t HexId(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The DRM cards of sysfs ("card0", "card1", ..., not their connectors), in number order.
std::vector<AdapterFacts> SysfsAdapters() {
    std::vector<AdapterFacts> out;
    for (int i = 0; i < 32; ++i) {
        const std::filesystem::path device =
            "/sys/class/drm/card" + std::to_string(i) + "/device";
        const std::string vendor = FirstLine(device / "vendor");
        // Card numbers can have gaps, so a missing card is skipped and the search goes on to
        // card31.
        if (vendor.empty()) continue;
        AdapterFacts a;
        a.vendorId = HexId(vendor);
        a.deviceId = HexId(FirstLine(device / "device"));
        char driver[256] = {};
        // readlink does not end its result with a zero, so the string is built from the returned
        // length. The last part of the link target is the driver's name: a link ending in
        // "drivers/vkms" gives "vkms".
        const ssize_t n = ::readlink((device / "driver").c_str(), driver, sizeof driver - 1);
        if (n > 0) {
            a.name = std::filesystem::path(std::string(driver, static_cast<size_t>(n))).filename();
            a.driverVersion = FirstLine("/sys/module/" + a.name + "/version");
        }
        // These two kernel drivers are virtual and have no graphics hardware behind them.
        a.software = a.name == "vgem" || a.name == "vkms";
        out.push_back(a);
    }
    return out;
}

}  // namespace

// This is the default that SystemGraphics inherits; FakeFromEnvironment overrides it.
std::vector<AdapterFacts> GraphicsProbe::Adapters() { return SysfsAdapters(); }

// Windows 10 and 11 both report 10.0.
std::uint32_t OsVersion::WindowsVersion() { return 1000; }

std::optional<std::uint64_t> OsVersion::FreeBytesForUser(const std::filesystem::path& folder) {
    return FreeDiskSpace(folder);
}

namespace {

// The few Vulkan declarations the probe needs; the library is optional at run time.
using VkInstance = void*;
using VkPhysicalDevice = void*;
using VkResult = std::int32_t;
// The library reads this record and the next by memory layout, so field order and types must match
// the Vulkan C interface exactly.
struct VkApplicationInfo {
    std::int32_t sType;  // 0: VK_STRUCTURE_TYPE_APPLICATION_INFO
    const void* pNext;
    const char* pApplicationName;
    std::uint32_t applicationVersion;
    const char* pEngineName;
    std::uint32_t engineVersion;
    std::uint32_t apiVersion;
};
struct VkInstanceCreateInfo {
    std::int32_t sType;  // 1: VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO
    const void* pNext;
    std::uint32_t flags;
    const VkApplicationInfo* pApplicationInfo;
    std::uint32_t enabledLayerCount;
    const char* const* ppEnabledLayerNames;
    std::uint32_t enabledExtensionCount;
    const char* const* ppEnabledExtensionNames;
};
using PFN_vkCreateInstance = VkResult (*)(const VkInstanceCreateInfo*, const void*, VkInstance*);
using PFN_vkDestroyInstance = void (*)(VkInstance, const void*);
using PFN_vkEnumeratePhysicalDevices = VkResult (*)(VkInstance, std::uint32_t*, VkPhysicalDevice*);
using PFN_vkGetPhysicalDeviceProperties = void (*)(VkPhysicalDevice, void*);
constexpr std::uint32_t kDeviceTypeCpu = 4;

class SystemGraphics final : public GraphicsProbe {
public:
    // The answer comes from Vulkan: true when at least one physical device is not a CPU
    // implementation. A missing library, a missing function or a failed call all count as false.
    bool HasDx12Device() override {
        void* lib = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        auto create = reinterpret_cast<PFN_vkCreateInstance>(::dlsym(lib, "vkCreateInstance"));
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(::dlsym(lib, "vkDestroyInstance"));
        auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
            ::dlsym(lib, "vkEnumeratePhysicalDevices"));
        auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
            ::dlsym(lib, "vkGetPhysicalDeviceProperties"));
        bool found = false;
        if (create && destroy && enumerate && properties) {
            // Vulkan keeps the major version from bit 22 up, so 1u << 22 asks for version 1.0.
            VkApplicationInfo app{0, nullptr, "TamblewickLauncher", 1, nullptr, 0, (1u << 22)};
            VkInstanceCreateInfo info{1, nullptr, 0, &app, 0, nullptr, 0, nullptr};
            VkInstance instance = nullptr;
            if (create(&info, nullptr, &instance) == 0 && instance) {
                std::uint32_t count = 0;
                enumerate(instance, &count, nullptr);
                std::vector<VkPhysicalDevice> devices(count);
                // The first call only fetches the count, the second fills the array and updates
                // count to the number written. Vulkan errors are negative, so >= 0 also accepts
                // the positive "incomplete" result, whose devices are still usable.
                if (count && enumerate(instance, &count, devices.data()) >= 0) {
                    for (std::uint32_t i = 0; i < count && !found; ++i) {
                        // The properties record starts with four u32 fields and the type.
                        alignas(16) unsigned char props[16384] = {};
                        // The library fills in the whole properties structure, which is not
                        // declared here, so the buffer is made larger than that structure needs.
                        properties(devices[i], props);
                        std::uint32_t type = 0;
                        // Four fields of 4 bytes come first, which puts the type at offset 16.
                        std::memcpy(&type, props + 16, sizeof type);
                        found = type != kDeviceTypeCpu;
                    }
                }
                // The instance has to go before the library is closed, because destroy points into
                // that library.
                destroy(instance, nullptr);
            }
        }
        ::dlclose(lib);
        return found;
    }
    bool Dx9DriverWorks() override { return true; }
};

// Both answers are constants, so callers get a usable value without any system query.
class SystemOs final : public OsVersion {
public:
    std::uint32_t WindowsBuildNumber() override { return 22631; }
    bool HasUniversalCrt() override { return true; }
};

// Answers from TW_FAKE_GRAPHICS where it names them, else from the system.
class FakeFromEnvironment final : public GraphicsProbe, public OsVersion {
public:
    // Reads comma-separated key=value items. Items without "=" and unknown keys are ignored, and a
    // repeated key overwrites the earlier value. For example "dx12=1,gpu=10:2f" turns dx12_ on and
    // sets vendor 16 and device 47, as the ids are hexadecimal.
    explicit FakeFromEnvironment(const std::string& settings) {
        size_t start = 0;
        while (start < settings.size()) {
            size_t end = settings.find(',', start);
            if (end == std::string::npos) end = settings.size();
            const std::string item = settings.substr(start, end - start);
            const size_t eq = item.find('=');
            if (eq != std::string::npos) {
                const std::string k = item.substr(0, eq);
                // atol gives 0 for text that is not a number, so "dx12=yes" means false.
                const long v = std::atol(item.c_str() + eq + 1);
                if (k == "dx12") dx12_ = v != 0;
                if (k == "dx9") dx9_ = v != 0;
                if (k == "build") build_ = static_cast<std::uint32_t>(v);
                if (k == "ucrt") ucrt_ = v != 0;
                if (k == "version") version_ = static_cast<std::uint32_t>(v);
                // Parsed separately as an unsigned 64-bit number. Since free_ is optional,
                // "free=0" means a full disk and not an unset value.
                if (k == "free") free_ = std::strtoull(item.c_str() + eq + 1, nullptr, 10);
                if (k == "gpu") {
                    const std::string ids = item.substr(eq + 1);
                    const size_t colon = ids.find(':');
                    gpu_.vendorId = HexId(ids.substr(0, colon));
                    if (colon != std::string::npos) gpu_.deviceId = HexId(ids.substr(colon + 1));
                    gpu_.name = "Fake adapter";
                    hasGpu_ = true;
                }
                // Text after "@" becomes the date: "7.2@x" gives version "7.2" and date "x". These
                // values are visible only if a gpu item is present as well, because Adapters
                // otherwise returns an empty list.
                if (k == "driver") {
                    const std::string d = item.substr(eq + 1);
                    const size_t at = d.find('@');
                    gpu_.driverVersion = d.substr(0, at);
                    if (at != std::string::npos) gpu_.driverDate = d.substr(at + 1);
                }
            }
            // After the last item end equals the size, so start moves beyond it and the loop ends.
            start = end + 1;
        }
    }
    bool HasDx12Device() override { return dx12_; }
    bool Dx9DriverWorks() override { return dx9_; }
    std::uint32_t WindowsBuildNumber() override { return build_; }
    bool HasUniversalCrt() override { return ucrt_; }
    std::uint32_t WindowsVersion() override { return version_; }
    std::optional<std::uint64_t> FreeBytesForUser(const std::filesystem::path& folder) override {
        if (free_) return *free_;
        return OsVersion::FreeBytesForUser(folder);
    }
    std::vector<AdapterFacts> Adapters() override {
        if (hasGpu_) return {gpu_};
        return {};
    }

private:
    // These values apply to keys the settings leave out. Only free space falls back to a real
    // system query.
    bool dx12_ = false, dx9_ = true, ucrt_ = true, hasGpu_ = false;
    std::uint32_t build_ = 22631, version_ = 1000;
    std::optional<std::uint64_t> free_;
    AdapterFacts gpu_;
};

std::mutex gMutex;
std::shared_ptr<GraphicsProbe> gGraphics;
std::shared_ptr<OsVersion> gOs;

// The caller must hold gMutex. Only empty slots are filled, so an object set earlier through a
// setter is kept while the other one gets its default.
void EnsureDefaults() {
    if (gGraphics && gOs) return;
#ifdef TW_TEST_HOOKS
    if (const char* settings = std::getenv("TW_FAKE_GRAPHICS"); settings && *settings) {
        auto fake = std::make_shared<FakeFromEnvironment>(settings);
        if (!gGraphics) gGraphics = fake;
        if (!gOs) gOs = fake;
        return;
    }
#endif
    if (!gGraphics) gGraphics = std::make_shared<SystemGraphics>();
    if (!gOs) gOs = std::make_shared<SystemOs>();
}

}  // namespace

// The reference is used after the lock is released and does not keep the object alive, so the
// probe must not be replaced while a caller still uses it.
GraphicsProbe& Graphics() {
    std::lock_guard lock(gMutex);
    EnsureDefaults();
    return *gGraphics;
}

OsVersion& Os() {
    std::lock_guard lock(gMutex);
    EnsureDefaults();
    return *gOs;
}

// Passing null clears the slot, and the next call to Graphics or Os creates the default again.
void SetGraphicsProbe(std::shared_ptr<GraphicsProbe> probe) {
    std::lock_guard lock(gMutex);
    gGraphics = std::move(probe);
}

void SetOsVersion(std::shared_ptr<OsVersion> os) {
    std::lock_guard lock(gMutex);
    gOs = std::move(os);
}

}  // namespace twplatform
