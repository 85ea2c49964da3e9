#include "platform/graphics_probe.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace twplatform {
namespace {

// The few Vulkan declarations the probe needs; the library is optional at run time.
using VkInstance = void*;
using VkPhysicalDevice = void*;
using VkResult = std::int32_t;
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
            VkApplicationInfo app{0, nullptr, "TamblewickLauncher", 1, nullptr, 0, (1u << 22)};
            VkInstanceCreateInfo info{1, nullptr, 0, &app, 0, nullptr, 0, nullptr};
            VkInstance instance = nullptr;
            if (create(&info, nullptr, &instance) == 0 && instance) {
                std::uint32_t count = 0;
                enumerate(instance, &count, nullptr);
                std::vector<VkPhysicalDevice> devices(count);
                if (count && enumerate(instance, &count, devices.data()) >= 0) {
                    for (std::uint32_t i = 0; i < count && !found; ++i) {
                        // The properties record starts with four u32 fields and the type.
                        alignas(16) unsigned char props[16384] = {};
                        properties(devices[i], props);
                        std::uint32_t type = 0;
                        std::memcpy(&type, props + 16, sizeof type);
                        found = type != kDeviceTypeCpu;
                    }
                }
                destroy(instance, nullptr);
            }
        }
        ::dlclose(lib);
        return found;
    }
    bool Dx9DriverWorks() override { return true; }
};

class SystemOs final : public OsVersion {
public:
    std::uint32_t WindowsBuildNumber() override { return 22631; }
    bool HasUniversalCrt() override { return true; }
};

// Answers from TW_FAKE_GRAPHICS where it names them, else from the system.
class FakeFromEnvironment final : public GraphicsProbe, public OsVersion {
public:
    explicit FakeFromEnvironment(const std::string& settings) {
        size_t start = 0;
        while (start < settings.size()) {
            size_t end = settings.find(',', start);
            if (end == std::string::npos) end = settings.size();
            const std::string item = settings.substr(start, end - start);
            const size_t eq = item.find('=');
            if (eq != std::string::npos) {
                const std::string k = item.substr(0, eq);
                const long v = std::atol(item.c_str() + eq + 1);
                if (k == "dx12") dx12_ = v != 0;
                if (k == "dx9") dx9_ = v != 0;
                if (k == "build") build_ = static_cast<std::uint32_t>(v);
                if (k == "ucrt") ucrt_ = v != 0;
            }
            start = end + 1;
        }
    }
    bool HasDx12Device() override { return dx12_; }
    bool Dx9DriverWorks() override { return dx9_; }
    std::uint32_t WindowsBuildNumber() override { return build_; }
    bool HasUniversalCrt() override { return ucrt_; }

private:
    bool dx12_ = false, dx9_ = true, ucrt_ = true;
    std::uint32_t build_ = 22631;
};

std::mutex gMutex;
std::shared_ptr<GraphicsProbe> gGraphics;
std::shared_ptr<OsVersion> gOs;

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

void SetGraphicsProbe(std::shared_ptr<GraphicsProbe> probe) {
    std::lock_guard lock(gMutex);
    gGraphics = std::move(probe);
}

void SetOsVersion(std::shared_ptr<OsVersion> os) {
    std::lock_guard lock(gMutex);
    gOs = std::move(os);
}

}  // namespace twplatform
