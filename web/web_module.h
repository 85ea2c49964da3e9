// The web window as a module of its own: the launcher loads it only in window mode (the browser
// engine it links costs about half of every start), then calls these two entry points.
#pragma once

#include "window/web_host.h"

extern "C" {
// Fills host with the web window's functions; animationsEnabled answers the desktop's setting.
// Returns the interface version the module was built with.
int tw_web_module_install(checkout::WebHostFunctions* host, bool (*animationsEnabled)());
// At program exit, after the launcher window is gone: releases every view and profile.
void tw_web_module_shutdown();
}

// The version a loader expects (bumped when WebHostFunctions changes).
inline constexpr int kWebModuleVersion = 1;

namespace checkout {
// The same installation for programs that link the web window directly (tests).
void InstallWebHost(WebHostFunctions& host);
}  // namespace checkout
