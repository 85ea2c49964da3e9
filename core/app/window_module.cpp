// The window module's entry: everything window mode runs that links the GUI libraries.
#include "core/app/entry.h"
#include "core/app/modules.h"
#include "crash/renderer_fallback.h"
#include "crash/watch_mode.h"
#include "pages/pages.h"
#include "web/web_environment.h"
#include "web/web_module.h"
#include "window/animation.h"
#include "window/launcher_services.h"
#include "window/main_window.h"
#include "window/toolkit/render_cache.h"

namespace {

int RunWindow() {
    lodestar::InstallPages();
    // The web window's functions, before the launcher window is made.
    checkout::InstallWebHost(checkout::WebHost(), &lodestar::AnimationsEnabled);
    lodestar::LauncherServices& svc = lodestar::Services();
    svc.checkLeftoverSession = [] { twlauncher::CheckLeftoverSession(twlauncher::MakeCrashReportConfig()); };
    svc.rendererFallbackNotice = [](const std::string& folder) {
        return twlauncher::RendererFallbackNotice(folder);
    };
    return lodestar::RunLauncherWindow();
}

void Release() {
    lodestar::ReleaseUiCaches();
    checkout::ShutdownWebView();
}

}  // namespace

extern "C" const twlauncher::WindowModule* TwWindowModuleEntry() {
    static const twlauncher::WindowModule module{RunWindow, Release};
    return &module;
}
