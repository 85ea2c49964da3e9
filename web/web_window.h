// The web window: the game's site inside the launcher in its sign-in, checkout and ticket
// modes, and the payment provider's popups as child windows.
//
// Everything runs on the window thread and never throws: an entry point reports failure by a
// false result (the caller then opens the address in the browser) or by callback values.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "window/web_host.h"

class QWidget;
class QWebEnginePage;

namespace checkout {

// The entry points the window calls through checkout::WebHost() (window/web_host.h), which
// has thin callers of the same names.
namespace web {

// Opens a web window on url owned by owner. A second sign-in or checkout request brings the
// open one forward (true; onOutcome dropped). False when no window could open: onOutcome is
// then never called. onOutcome gets Confirming at most once while open and the final outcome
// exactly once when the window goes.
bool OpenWebWindow(QWidget* owner, const QString& url, std::function<void(Outcome)> onOutcome,
                   const WebOptions& options);

// Opens the site's ticket page off-screen; onTicket is called exactly once, with two empty
// strings on any failure (at once when no window could open).
void RequestGameTicket(QWidget* owner,
                       std::function<void(const std::string&, const std::string&)> onTicket,
                       const WebOptions& options);

}  // namespace web

// Whether the external browser may open one more address now (at most 5 a minute, 2 s apart);
// records the open when it may.
bool AllowExternalOpen();
#ifdef TW_TEST_HOOKS
// Forgets the recent external opens.
void ResetExternalOpensForTests();
#endif
// Opens an http or https address in the browser within the rate limit; drops anything else.
void OpenExternalLink(const QString& url);

// The hint strip's height for a window at its logical dpi.
int HintStripHeight(QWidget* window);

// What tests look at.
struct WebWindowInfo {
    QWidget* widget = nullptr;
    QWebEnginePage* page = nullptr;  // null until the view is set up
    bool isChild = false;
    bool ticketMode = false;
    bool loaderVisible = false;
    bool hasBackButton = false;
    QString hintText;
    int backHops = 0;
    bool paymentFlow = false;
};
std::vector<WebWindowInfo> OpenWebWindows();
// The sign-in or checkout window, or null.
QWidget* CurrentWebWindow();

}  // namespace checkout
