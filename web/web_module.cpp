#include "web/web_module.h"

#include <QCoreApplication>
#include <unistd.h>

#include "web/game_loader.h"
#include "web/loader_painter.h"
#include "web/stored_sign_in.h"
#include "web/web_environment.h"
#include "web/web_window.h"

namespace checkout {

void InstallWebHost(WebHostFunctions& host) {
    // The engine's helper processes run without their sandbox only for root (CI), which the
    // sandbox does not support.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No remote debugging: it would show the pages, sign-in post and ticket to any local program.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    // The engine shares its GL contexts with the application's: set before the application.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    host.openWebWindow = web::OpenWebWindow;
    host.requestGameTicket = web::RequestGameTicket;
    host.signOutWeb = web::SignOutWeb;
    host.getSignedInName = web::GetSignedInName;
    host.prewarmWebView = web::PrewarmWebView;
    host.runGameLoaderWindow = [](QWidget* window, std::uint32_t pid, int timeoutMs) {
        return RunGameLoaderWindow(window, pid, timeoutMs);
    };
}

}  // namespace checkout

extern "C" int tw_web_module_install(checkout::WebHostFunctions* host, bool (*animationsEnabled)()) {
    if (!host) return 0;
    checkout::SetAnimationsQuery(animationsEnabled);
    checkout::InstallWebHost(*host);
    return kWebModuleVersion;
}

extern "C" void tw_web_module_shutdown() { checkout::ShutdownWebView(); }
