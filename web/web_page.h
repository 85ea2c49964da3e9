// The page of every web view: its navigations go to the window's policy, its console messages
// go nowhere (a page's scripts may print what they hold), and certificate errors are never
// accepted.
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;

namespace checkout {

class WebPage : public QWebEnginePage {
  public:
    WebPage(QWebEngineProfile* profile, QObject* parent);
    // Decides each navigation: (address, type, main frame) -> allowed. Unset: allowed.
    std::function<bool(const QUrl&, NavigationType, bool)> onNavigation;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

// Downloads of the profile are cancelled, and its cookies are followed from the start (the
// store tells of each change, not of what it holds); called once for every profile made.
void ConfigureProfile(QWebEngineProfile* profile);

// The cookies the profile's store holds as far as it has told.
QList<QNetworkCookie> KnownCookies(QWebEngineProfile* profile);

// Closes every open web window (their outcome callbacks run as for any close).
void CloseAllWebWindows();

}  // namespace checkout
