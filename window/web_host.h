// The window's side of the web window: the records the two share and the calls the window
// makes. The web window sits above the window in the layers, so it installs its functions in
// WebHost() at start; until it does, every web window "cannot open" (false), which makes the
// window open the address in the browser, and the signed-in name is empty.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace checkout {

// The result of a web window: Confirming at most once while it is open, the final value once.
enum class Outcome : int { Confirming = 0, Confirmed = 1, Pending = 2, Closed = 3 };

// The options of one web window; copied by the web window.
struct WebOptions {
    QString text1;                  // not read by the web host
    QString webViewFolderOverride;  // empty: the default browser-profile folder
    QString text3;                  // not read by the web host
    QString text4;                  // not read by the web host
    QString dataFolderOverride;     // empty: the default launcher data folder
    std::function<void(const QString&)> log;
    bool signIn = false;
    std::function<void()> signedInChanged;
    std::function<void(const std::string& login, const std::string& ticket)> ticket;
};

struct WebHostFunctions {
    // OpenWebWindow(owner, address, outcome callback, options) -> false when it cannot open.
    std::function<bool(QWidget* owner, const QString& address, std::function<void(Outcome)> outcome,
                       const WebOptions& options)>
        openWebWindow;
    // RequestGameTicket(owner, ticket callback, options): calls the callback exactly once.
    std::function<void(QWidget* owner,
                       std::function<void(const std::string&, const std::string&)> callback,
                       const WebOptions& options)>
        requestGameTicket;
    // SignOutWeb(owner, remembered-user file, done, data-folder override, WebView2 override).
    std::function<void(QWidget* owner, const QString& userFile, std::function<void(int)> done,
                       const QString& dataOverride, const QString& webViewOverride)>
        signOutWeb;
    // GetSignedInName(data-folder override): empty when nobody is signed in.
    std::function<QString(const QString& dataOverride)> getSignedInName;
    // PrewarmWebView(main window, WebView2 override, done).
    std::function<void(QWidget* window, const QString& webViewOverride,
                       std::function<void(bool)> done)>
        prewarmWebView;
    // RunGameLoaderWindow(launcher window, game pid, time-out ms) -> 0 to 3; runs on the
    // window thread (the setup thread waits for it).
    std::function<int(QWidget* window, std::uint32_t pid, int timeoutMs)> runGameLoaderWindow;
};

// The installed functions (stand-ins until the web window installs its own).
WebHostFunctions& WebHost();
void ResetWebHost();

// Thin callers with the stand-in behaviour when a function is missing.
bool OpenWebWindow(QWidget* owner, const QString& address, std::function<void(Outcome)> outcome,
                   const WebOptions& options);
void RequestGameTicket(QWidget* owner,
                       std::function<void(const std::string&, const std::string&)> callback,
                       const WebOptions& options);
void SignOutWeb(QWidget* owner, const QString& userFile, std::function<void(int)> done,
                const QString& dataOverride, const QString& webViewOverride);
QString GetSignedInName(const QString& dataOverride);
void PrewarmWebView(QWidget* window, const QString& webViewOverride,
                    std::function<void(bool)> done);

}  // namespace checkout
