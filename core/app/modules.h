// The parts of the launcher that only some runs need, each a module carried inside the
// executable and loaded on first use (platform/module_loader.h), with a small table of entry
// points. Command mode and the watcher load no GUI library unless they show a box or the crash
// dialog.
//
//   WindowModule   the window with its toolkit, content, pages and web window (window mode)
//   DialogsModule  the error box and the crash dialog (any mode, when one is shown)
#pragma once

#include <filesystem>
#include <string>

#include "crash/exit_handling.h"

namespace twlauncher {

struct WindowModule {
    int (*runWindow)();  // installs the pages and runs the window to its end; the exit code
    void (*release)();   // releases the window's caches and the web environment
};

struct DialogsModule {
    bool (*presentErrorBox)(const std::string& text);
    CrashDialogResult (*showCrashDialog)(const CrashAdvice& advice, CrashDialogForm form,
                                         const std::string& outcome,
                                         const std::filesystem::path& gameFolder);
};

// The loaded module's table; nullptr (with error set) when it cannot be loaded.
const WindowModule* LoadWindowModule(std::string& error);
const DialogsModule* LoadDialogsModule(std::string& error);

// The window module's table when it was loaded by this process, else nullptr.
const WindowModule* LoadedWindowModule();

}  // namespace twlauncher

// The entries each module exports.
extern "C" const twlauncher::WindowModule* TwWindowModuleEntry();
extern "C" const twlauncher::DialogsModule* TwDialogsModuleEntry();
