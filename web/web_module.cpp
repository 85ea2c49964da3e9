#include "web/web_module.h"

#include <QCoreApplication>
#include <unistd.h>

#include "web/game_loader.h"
#include "web/loader_painter.h"
#include "web/stored_sign_in.h"
#include "web/web_environment.h"
#include "web/web_window.h"

namespace checkout {

void InstallWebHost(WebHostFunctions& host, bool (*animationsEnabled)()) {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No remote debugging: it would show the pages, sign-in post and ticket to any local program.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    // The engine shares its GL contexts with the application's: set before the application.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (animationsEnabled) SetAnimationsQuery(animationsEnabled);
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
