#include "web/web_page.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace checkout {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!onNavigation) return true;
    return onNavigation(url, type, isMainFrame);
}

void ConfigureProfile(QWebEngineProfile* profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

}  // namespace checkout
