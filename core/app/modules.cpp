/*
 * Turns the module bytes carried in the executable into callable tables. Both loaders share one
 * template, which hands the byte range and an entry name to the platform loader and then calls the
 * entry it gets back. The window loader also records its table in an atomic, so that shutdown can
 * find out whether there is a window to release without loading anything.
 */
#include "core/app/modules.h"

#include <atomic>

#include "platform/module_loader.h"

// The modules' bytes, placed in the executable at build time (core/app/CMakeLists.txt).
extern "C" const unsigned char tw_module_window_start[];
extern "C" const unsigned char tw_module_window_end[];
extern "C" const unsigned char tw_module_dialogs_start[];
extern "C" const unsigned char tw_module_dialogs_end[];

namespace twlauncher {
namespace {

std::atomic<const WindowModule*> gWindow{nullptr};

template <typename Table>
const Table* Load(const char* name, const unsigned char* start, const unsigned char* end,
                  const char* entryName, std::string& error) {
    void* entry = twplatform::LoadEmbeddedModule(name, start, static_cast<std::size_t>(end - start),
                                                 entryName, error);
    if (entry == nullptr) return nullptr;
    // The cast is unchecked: Table must be the type that the function exported as entryName really
    // returns a pointer to.
    return reinterpret_cast<const Table* (*)()>(entry)();
}

}  // namespace

const WindowModule* LoadWindowModule(std::string& error) {
    const WindowModule* module = Load<WindowModule>("tw-window", tw_module_window_start,
                                                    tw_module_window_end, "TwWindowModuleEntry",
                                                    error);
    if (module != nullptr) gWindow.store(module);
    return module;
}

const DialogsModule* LoadDialogsModule(std::string& error) {
    return Load<DialogsModule>("tw-dialogs", tw_module_dialogs_start, tw_module_dialogs_end,
                               "TwDialogsModuleEntry", error);
}

const WindowModule* LoadedWindowModule() { return gWindow.load(); }

}  // namespace twlauncher
