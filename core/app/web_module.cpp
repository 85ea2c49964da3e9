/*
 * Copies the embedded shared library into an anonymous memory file, opens it with the dynamic
 * linker and lets it fill in checkout::WebHost(). g_shutdown doubles as the loaded flag: it is set
 * only once the version matches, so a second load returns at once, a failed one can be tried
 * again, and shutdown after a failure does nothing.
 */
#include "core/app/web_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "window/animation.h"
#include "window/web_host.h"

extern "C" const unsigned char tw_web_module_blob[];
extern "C" const unsigned char tw_web_module_blob_end[];

namespace twlauncher {
namespace {

using InstallFn = int (*)(checkout::WebHostFunctions*, bool (*)());
using ShutdownFn = void (*)();
constexpr int kExpectedVersion = 1;
ShutdownFn g_shutdown = nullptr;

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken.
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool AnimationsOn() { return lodestar::AnimationsEnabled(); }

}  // namespace

bool LoadWebModule() {
    if (g_shutdown) return true;
    const std::size_t size = std::size_t(tw_web_module_blob_end - tw_web_module_blob);
    // An anonymous file: the module is never written anywhere another program could change it.
    const int fd = ::memfd_create("tw-web.so", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* handle = nullptr;
    if (WriteAll(fd, tw_web_module_blob, size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // RTLD_NOW reports an unresolved function here and not at its first call. The mapping
        // outlives the descriptor, which can be closed straight after.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ::close(fd);
    if (!handle) return false;
    auto install = reinterpret_cast<InstallFn>(::dlsym(handle, "tw_web_module_install"));
    auto shutdown = reinterpret_cast<ShutdownFn>(::dlsym(handle, "tw_web_module_shutdown"));
    if (!install || !shutdown) return false;
    // The version is known only after install has been given the table, so a mismatch resets
    // whatever was filled in.
    if (install(&checkout::WebHost(), &AnimationsOn) != kExpectedVersion) {
        checkout::ResetWebHost();
        return false;
    }
    g_shutdown = shutdown;
    return true;
}

void ShutdownWebModule() {
    if (g_shutdown) g_shutdown();
}

}  // namespace twlauncher
