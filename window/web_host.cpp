/*
 * Forwards each web-window request to the matching function in one shared table, which starts out
 * empty. When that entry is missing, the caller still gets an answer: false, an empty name, or its
 * callback run before the call returns, so code waiting for a callback is not left hanging.
 */
#include "window/web_host.h"

namespace checkout {

WebHostFunctions& WebHost() {
    static WebHostFunctions functions;
    return functions;
}

void ResetWebHost() { WebHost() = WebHostFunctions{}; }

bool OpenWebWindow(QWidget* owner, const QString& address, std::function<void(Outcome)> outcome,
                   const WebOptions& options) {
    // f refers to the entry inside the table, not to a copy, so the table must not be reset or
    // refilled while the call runs.
    const auto& f = WebHost().openWebWindow;
    return f ? f(owner, address, std::move(outcome), options) : false;
}

void RequestGameTicket(QWidget* owner,
                       std::function<void(const std::string&, const std::string&)> callback,
                       const WebOptions& options) {
    const auto& f = WebHost().requestGameTicket;
    if (f) {
        f(owner, std::move(callback), options);
    } else if (callback) {
        // No web window can open: answer at once with no ticket.
        callback(std::string(), std::string());
    }
}

void SignOutWeb(QWidget* owner, const QString& userFile, std::function<void(int)> done,
                const QString& dataOverride, const QString& webViewOverride) {
    const auto& f = WebHost().signOutWeb;
    if (f) {
        f(owner, userFile, std::move(done), dataOverride, webViewOverride);
    } else if (done) {
        // Without an installed function the callback receives -1 straight away.
        done(-1);
    }
}

QString GetSignedInName(const QString& dataOverride) {
    const auto& f = WebHost().getSignedInName;
    return f ? f(dataOverride) : QString();
}

void PrewarmWebView(QWidget* window, const QString& webViewOverride,
                    std::function<void(bool)> done) {
    const auto& f = WebHost().prewarmWebView;
    if (f) {
        f(window, webViewOverride, std::move(done));
    } else if (done) {
        done(false);
    }
}

}  // namespace checkout
