/*
 * Holds the page's navigation hook and the two profile-wide duties of the web windows.
 * ConfigureProfile hangs a tracker on the profile and cancels its downloads, and from then on the
 * tracker mirrors the store's add and remove signals into a list that KnownCookies reads back. A
 * profile not configured yields an empty list.
 */
#include "web/web_page.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace checkout {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!onNavigation) return true;
    return onNavigation(url, type, isMainFrame);
}

namespace {

class CookieTracker : public QObject {
  public:
    explicit CookieTracker(QWebEngineProfile* profile) : QObject(profile) {
        // The class has no Q_OBJECT, so findChild cannot tell it from other QObject children by
        // type; this name identifies it to KnownCookies.
        setObjectName(QStringLiteral("tw-cookie-tracker"));
        QWebEngineCookieStore* store = profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) {
            // A changed cookie arrives as another add with the same identifier, so the old entry
            // goes first and the list holds no duplicates.
            Forget(c);
            cookies.push_back(c);
        });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this,
                [this](const QNetworkCookie& c) { Forget(c); });
        // Comes after both connects, so the cookies already stored are heard as they are reported.
        store->loadAllCookies();
    }
    void Forget(const QNetworkCookie& c) {
        cookies.removeIf([&](const QNetworkCookie& k) { return k.hasSameIdentifier(c); });
    }
    QList<QNetworkCookie> cookies;
};

}  // namespace

QList<QNetworkCookie> KnownCookies(QWebEngineProfile* profile) {
    auto* t = profile ? profile->findChild<CookieTracker*>(QStringLiteral("tw-cookie-tracker"),
                                                            Qt::FindDirectChildrenOnly)
                      : nullptr;
    return t ? t->cookies : QList<QNetworkCookie>();
}

void ConfigureProfile(QWebEngineProfile* profile) {
    new CookieTracker(profile);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

}  // namespace checkout
