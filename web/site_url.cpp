/*
 * Splits https addresses and sorts their hosts and paths into the site's own, the payment
 * provider's and those of other sign-in services. The tests on whole addresses begin with
 * ParseHttpsUrl, so an address it refuses passes none of them. The tests on a bare host or path
 * compare without normalising, so they expect ParseHttpsUrl's output. Hosts from the build
 * settings are lower-cased once, at first use, and kept in static variables.
 */
#include "web/site_url.h"

#include <QStringList>

#include "tw_build_settings.h"

namespace checkout {
namespace {

const QString& SiteHostText() {
    static const QString host = QString::fromUtf8(twbuild::kSiteHost).toLower();
    return host;
}

// "a.example; B.example;" gives "a.example" and "b.example". Empty items are dropped, so an empty
// setting makes an empty list and not a list holding an empty host.
QStringList SettingList(const char* text) {
    QStringList list;
    for (const QString& item : QString::fromUtf8(text).split(QLatin1Char(';'))) {
        const QString host = item.trimmed().toLower();
        if (!host.isEmpty()) list.push_back(host);
    }
    return list;
}

}  // namespace

bool ParseHttpsUrl(const QString& url, QString* host, QString* path, QString* query) {
    static const QString scheme = QStringLiteral("https://");
    if (url.size() <= scheme.size() || !url.startsWith(scheme, Qt::CaseInsensitive)) return false;
    const qsizetype start = scheme.size();
    qsizetype end = start;
    while (end < url.size()) {
        const QChar c = url[end];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) break;
        ++end;
    }
    QString h = url.mid(start, end - start);
    if (h.isEmpty()) return false;
    for (const QChar c : h) {
        if (c == QLatin1Char('@') || c == QLatin1Char(':') || c == QLatin1Char('\\') ||
            c == QLatin1Char('%')) {
            return false;
        }
    }
    for (QChar& c : h) c = c.toLower();
    // "a.example." names the same host as "a.example"; without this the exact comparisons would
    // miss it.
    if (h.endsWith(QLatin1Char('.'))) h.chop(1);

    QString p;
    if (end < url.size() && url[end] == QLatin1Char('/')) {
        qsizetype stop = end;
        while (stop < url.size() && url[stop] != QLatin1Char('?') && url[stop] != QLatin1Char('#')) {
            ++stop;
        }
        p = url.mid(end, stop - end);
    }
    // No return of false follows, so a refused address leaves the caller's strings untouched.
    if (query) {
        query->clear();
        const qsizetype mark = url.indexOf(QLatin1Char('?'), start);
        const qsizetype hash = url.indexOf(QLatin1Char('#'), start);
        // A "?" behind "#" belongs to the fragment: "/p#x?y" has no query, while "/p?x#y" has the
        // query "x".
        if (mark >= 0 && (hash < 0 || hash > mark)) {
            const qsizetype qEnd = url.indexOf(QLatin1Char('#'), mark + 1);
            *query = url.mid(mark + 1, qEnd < 0 ? -1 : qEnd - mark - 1);
        }
    }
    if (host) *host = h;
    if (path) *path = p;
    return true;
}

bool IsSiteHost(const QString& host) {
    const QString& site = SiteHostText();
    return host == site || host == QLatin1String("www.") + site;
}

bool IsSiteUrl(const QString& url) {
    QString host;
    return ParseHttpsUrl(url, &host, nullptr) && IsSiteHost(host);
}

bool HostMatchesDomain(const QString& host, const QString& domain) {
    if (host == domain) return true;
    // For the domain "pay.example", "a.pay.example" matches, "mypay.example" fails on the
    // character before the suffix, and ".pay.example" is too short. The size test also keeps the
    // index in range.
    return host.size() >= domain.size() + 2 && host.endsWith(domain) &&
           host[host.size() - domain.size() - 1] == QLatin1Char('.');
}

bool IsAllowedSitePath(const QString& path) {
    static const char* const areas[] = {"/zenith",        "/login",         "/register",
                                        "/game-account",  "/account",       "/account-confirmation",
                                        "/lost-password", "/misc/contact",  "/purchase",
                                        "/payment_callback"};
    for (const char* area : areas) {
        const QLatin1String a(area);
        if (path == a) return true;
        // The slash must follow the area at once: "/login/x" passes and "/login-x" does not. That
        // is why "/account-confirmation" needs an entry beside "/account". The size test comes
        // first so that path[a.size()] exists.
        if (path.size() > a.size() && path.startsWith(a) && path[a.size()] == QLatin1Char('/')) {
            return true;
        }
    }
    return false;
}

bool IsPaymentCheckoutHost(const QString& host) {
    static const QString checkoutHost = QString::fromUtf8(twbuild::kPaymentCheckoutHost).toLower();
    return host == checkoutHost;
}

// An entry of the exact list stands for that host alone; an entry of the domain list covers the
// domain itself and the hosts below it.
bool IsPaymentProviderHost(const QString& host) {
    static const QStringList exact = SettingList(twbuild::kPaymentExactHosts);
    static const QStringList domains = SettingList(twbuild::kPaymentDomains);
    if (IsPaymentCheckoutHost(host) || exact.contains(host)) return true;
    for (const QString& d : domains) {
        if (HostMatchesDomain(host, d)) return true;
    }
    return false;
}

bool IsSiteOrPaymentPageUrl(const QString& url) {
    QString host, path;
    if (!ParseHttpsUrl(url, &host, &path)) return false;
    // The site is held to its listed page areas, while a payment host passes with any path.
    return (IsSiteHost(host) && IsAllowedSitePath(path)) || IsPaymentProviderHost(host);
}

bool IsOtherSignInProvider(const QString& host) {
    static const QStringList exact = SettingList(twbuild::kOtherSignInHosts);
    static const QStringList domains = SettingList(twbuild::kOtherSignInDomains);
    if (exact.contains(host)) return true;
    for (const QString& d : domains) {
        if (HostMatchesDomain(host, d)) return true;
    }
    return false;
}

bool IsBackToStartPath(const QString& path) {
    return path.isEmpty() || path == QLatin1String("/") || path == QLatin1String("/game/servers") ||
           path == QLatin1String("/game/servers/");
}

bool IsSitePage(const QString& url, const QString& page) {
    QString host, path;
    return ParseHttpsUrl(url, &host, &path) && IsSiteHost(host) && path == page;
}

bool IsThanksPage(const QString& url) {
    QString host, path, query;
    if (!ParseHttpsUrl(url, &host, &path, &query) || !IsSiteHost(host)) return false;
    if (path != QLatin1String("/zenith/thanks") && path != QLatin1String("/zenith/shop/thanks")) {
        return false;
    }
    // Whole parts are compared, so "a=2&launcher=1" counts and "launcher=10" does not. An empty
    // query splits into one empty part and fails.
    for (const QString& part : query.split(QLatin1Char('&'))) {
        if (part == QLatin1String("launcher=1")) return true;
    }
    return false;
}

// There is no slash at the end, so a path that starts with "/" can be appended directly.
QString SiteRoot() { return QStringLiteral("https://") + SiteHostText(); }

}  // namespace checkout
