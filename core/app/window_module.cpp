// The window module's entry: everything window mode runs that links the GUI libraries.
#include "core/app/entry.h"
#include "core/app/modules.h"
#include "crash/renderer_fallback.h"
#include "crash/watch_mode.h"
#include "pages/pages.h"
#include "web/web_window.h"
#include "window/launcher_services.h"
#include "window/main_window.h"
#include "window/toolkit/render_cache.h"

namespace {

int RunWindow() {
    lodestar::InstallPages();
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
