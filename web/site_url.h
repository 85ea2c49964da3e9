// Addresses of the web window: the HTTPS parser and the tests on hosts and paths that decide
// what a web window shows, what it refuses and what the launcher opens from its pages.
//
// Hosts of the payment provider and of other services' sign-in pages are build settings
// (cmake/TwSettings.cmake), like the site's own host.
#pragma once

#include <QString>

namespace checkout {

// Splits an "https://" address (scheme in any case) into its host (lower-cased, one trailing
// "." removed), its path (from the "/" that ends the host up to "?" or "#", case kept) and,
// when query is given, its query (after the first "?" up to "#"). False when the address is
// not https, its host is empty, or the host holds "@", ":", "\" or "%" (a port, a user name or
// an escaped character never passes).
bool ParseHttpsUrl(const QString& url, QString* host, QString* path, QString* query = nullptr);

// The host is the site's host or "www." + the site's host, exactly (already lower case).
bool IsSiteHost(const QString& host);
// The address parses and its host is the site's. No side effects.
bool IsSiteUrl(const QString& url);
// host equals domain, or ends with "." + domain with at least one character before it.
bool HostMatchesDomain(const QString& host, const QString& domain);
// The path is one of the site's page areas shown in a web window, or lies below one.
bool IsAllowedSitePath(const QString& path);
// One of the payment provider's hosts (checkout, hooks, scripts, or its network domain).
bool IsPaymentProviderHost(const QString& host);
// The payment provider's checkout host, which starts a payment flow.
bool IsPaymentCheckoutHost(const QString& host);
// The address is an allowed page of the site or a payment provider page.
bool IsSiteOrPaymentPageUrl(const QString& url);
// The host is the sign-in page of another service (refused inside the window).
bool IsOtherSignInProvider(const QString& host);
// "", "/", "/game/servers" and "/game/servers/": pages that send a web window back to its
// start page when a script or a redirect goes there.
bool IsBackToStartPath(const QString& path);
// An https address of the site whose path is exactly path (the query is not looked at).
bool IsSitePage(const QString& url, const QString& path);
// A thanks page of the site: "/zenith/thanks" or "/zenith/shop/thanks" with a query part that
// is exactly "launcher=1".
bool IsThanksPage(const QString& url);

// "https://" + the site's host.
QString SiteRoot();

}  // namespace checkout
