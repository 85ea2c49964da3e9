/*
 * Turns a shared object held in memory into a callable entry point: the bytes go into a memfd,
 * dlopen loads it through its /proc/self/fd path, and dlsym finds the symbol. Successful results
 * are kept in gLoaded, and one mutex covers the whole load, so two threads asking for the same
 * name cannot load it twice.
 */
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace twplatform {
namespace {

std::mutex gLock;
std::map<std::string, void*> gLoaded;  // module name -> its entry

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void* LoadEmbeddedModule(const char* name, const unsigned char* data, std::size_t size,
                         const char* entryName, std::string& error) {
    std::lock_guard<std::mutex> guard(gLock);
    // The name alone is the key: on a hit, data, size and entryName are not looked at and error is
    // left as it was.
    if (auto it = gLoaded.find(name); it != gLoaded.end()) return it->second;
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot hold the ") + name + " module: " + std::strerror(errno);
        return nullptr;
    }
    if (!WriteAll(fd, data, size)) {
        error = std::string("cannot hold the ") + name + " module: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Bound at once, so a missing symbol is reported here and not in the middle of a run.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_LOCAL keeps the module's symbols out of the lookups of objects loaded later, so the
    // entry is reached through dlsym on this handle.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);  // the loader keeps its own mapping
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = std::string("cannot load the ") + name + " module: " + (why ? why : "unknown");
        return nullptr;
    }
    void* entry = ::dlsym(handle, entryName);
    if (entry == nullptr) {
        error = std::string("the ") + name + " module has no " + entryName;
        return nullptr;
    }
    gLoaded.emplace(name, entry);
    return entry;
}

}  // namespace twplatform
