#include "web/site_url.h"

#include <QUrl>

#include "tw_build_settings.h"

namespace checkout {

bool IsSiteUrl(const QString& address) {
    // Strict parsing refuses what a lenient parser would repair (spaces, stray backslashes),
    // so an address never reaches the browser in a form other than the one checked here.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    const QString site = QString::fromUtf8(twbuild::kSiteHost).toLower();
    return !host.isEmpty() && (host == site || host == QLatin1String("www.") + site);
}

}  // namespace checkout
