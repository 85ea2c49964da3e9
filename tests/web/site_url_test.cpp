// The address rules of the web window: the parser, the host and path tests, and the site check
// that the launcher window uses for the links it opens.
#include "web/site_url.h"

#include <gtest/gtest.h>

#include "tw_build_settings.h"

namespace {

using namespace checkout;

// Puts the configured host wherever the capitals SITE stand. The match is case-sensitive and
// literal, so "evilSITE" becomes a longer host name, while "SI%54E" is left as it is.
QString Site(const char* rest) {
    return QString::fromUtf8(rest).replace(QStringLiteral("SITE"),
                                           QString::fromUtf8(twbuild::kSiteHost));
}

// The fragment is cut off before the query is looked for, and the first question mark then splits
// path from query. So "/a?b?c#d?e" gives path "/a" and query "b?c", and "#a?b" gives no query at
// all. The host is lowercased and loses one trailing dot, but path and query stay as written, with
// %41 not decoded.
TEST(ParseHttpsUrl, SplitsHostPathAndQuery) {
    struct Case {
        const char* url;
        // When this is false the three strings after it are only fillers and are not compared.
        bool parses;
        const char* host;
        // Empty when the address has no path; the parser doesn't turn it into "/".
        const char* path;
        const char* query;
    } cases[] = {
        {"https://SITE/zenith/buy?launcher=1", true, "SITE", "/zenith/buy", "launcher=1"},
        {"HTTPS://SITE", true, "SITE", "", ""},
        {"https://WWW.SITE./Zenith/Buy#top", true, "www.SITE", "/Zenith/Buy", ""},
        {"https://SITE?x=1#frag", true, "SITE", "", "x=1"},
        {"https://SITE#a?b", true, "SITE", "", ""},
        {"https://SITE/a?b?c#d?e", true, "SITE", "/a", "b?c"},
        {"https://SITE/a#x?y", true, "SITE", "/a", ""},
        {"https://SITE/%41?q=%20", true, "SITE", "/%41", "q=%20"},
        {"https://SITE:443/x", false, "", "", ""},
        {"https://user@SITE/", false, "", "", ""},
        {"https://SI%54E/", false, "", "", ""},
        {"https://evil.example\\@SITE/", false, "", "", ""},
        {"https://", false, "", "", ""},
        {"https:///path", false, "", "", ""},
        {"http://SITE/", false, "", "", ""},
        {"javascript:alert(1)", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        QString host, path, query;
        ASSERT_EQ(ParseHttpsUrl(Site(c.url), &host, &path, &query), c.parses) << c.url;
        // Nothing is expected of the output strings after a refusal, so callers must look at the
        // return value first.
        if (!c.parses) continue;
        // The expected host is lowercased too, so the rows also hold if the configured host has
        // capitals.
        EXPECT_EQ(host, Site(c.host).toLower()) << c.url;
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.url;
        EXPECT_EQ(query, QString::fromUtf8(c.query)) << c.url;
    }
}

TEST(SiteUrl, AcceptsOnlyHttpsAddressesOfTheSite) {
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://SITE/", true},
        {"https://SITE", true},
        {"https://www.SITE/wiki/", true},
        {"HTTPS://SITE/zenith/buy?launcher=1", true},
        {"https://SITE./x", true},
        {"https://SITE:443/x", false},
        {"https://SITE../x", false},
        {"https://user@SITE/", false},
        {"http://SITE/", false},
        {"ftp://SITE/", false},
        {"https://evil.example/", false},
        {"https://SITE.evil.example/", false},
        {"https://evilSITE/", false},
        {"https://shop.SITE/", false},
        {"https://www.www.SITE/", false},
        {"https://SITE@evil.example/", false},
        {"https://evil.example\\@SITE/", false},
        {"https://evil.example#@SITE/", false},
        {"//SITE/", false},
        {"SITE/", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSiteUrl(Site(c.address)), c.accepted) << c.address;
    }
    // Site() inserts the host as configured, so the address with the whole host in capitals is put
    // together by hand.
    const QString upper = QString::fromUtf8(twbuild::kSiteHost).toUpper();
    EXPECT_TRUE(IsSiteUrl(QStringLiteral("https://WWW.") + upper + QStringLiteral("/")));
}

// An area matches as a whole path segment: "/zenith" admits "/zenith/buy" but not "/zenithx", and
// case counts. "/misc" itself is refused although "/misc/contact" is allowed, so not every parent
// of an allowed path is allowed.
TEST(SitePaths, AllowedAreasAndBackToStart) {
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/zenith", true},           {"/zenith/buy", true},      {"/zenith/", true},
        {"/zenithx", false},         {"/Zenith", false},         {"/account", true},
        {"/account/settings", true}, {"/accounting", false},     {"/account-confirmation", true},
        {"/account-confirmationx", false}, {"/login/", true},    {"/misc/contact", true},
        {"/misc", false},            {"/payment_callback/x", true}, {"/purchase", true},
        {"/forum/threads/1", false}, {"", false},                {"/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAllowedSitePath(QString::fromUtf8(c.path)), c.allowed) << c.path;
    }
    // These are matched as whole paths, with the trailing slash listed as a form of its own. The
    // empty path and "/" are refused by IsAllowedSitePath above yet accepted here, so the two
    // checks answer different questions.
    for (const char* p : {"", "/", "/game/servers", "/game/servers/"}) {
        EXPECT_TRUE(IsBackToStartPath(QString::fromUtf8(p))) << p;
    }
    // Neither the parent "/game" nor anything below "/game/servers/" counts.
    for (const char* p : {"/game", "/game/servers/x", "//", "/index.php"}) {
        EXPECT_FALSE(IsBackToStartPath(QString::fromUtf8(p))) << p;
    }
}

// A host matches when it equals the domain or ends in a dot and the domain with a label before
// that dot. "m.stripe.network" fits, "evilstripe.network" lacks the dot, and ".stripe.network" has
// nothing before it.
TEST(Hosts, DomainsProvidersAndOtherServices) {
    EXPECT_TRUE(HostMatchesDomain(QStringLiteral("stripe.network"), QStringLiteral("stripe.network")));
    EXPECT_TRUE(HostMatchesDomain(QStringLiteral("m.stripe.network"), QStringLiteral("stripe.network")));
    EXPECT_FALSE(HostMatchesDomain(QStringLiteral(".stripe.network"), QStringLiteral("stripe.network")));
    EXPECT_FALSE(HostMatchesDomain(QStringLiteral("evilstripe.network"), QStringLiteral("stripe.network")));
    EXPECT_FALSE(HostMatchesDomain(QStringLiteral("stripe.network.evil"), QStringLiteral("stripe.network")));

    const QString checkoutHost = QString::fromUtf8(twbuild::kPaymentCheckoutHost);
    EXPECT_TRUE(IsPaymentProviderHost(checkoutHost));
    EXPECT_TRUE(IsPaymentCheckoutHost(checkoutHost));
    // Unlike HostMatchesDomain, the provider check doesn't extend to names under the checkout
    // host.
    EXPECT_FALSE(IsPaymentProviderHost(QStringLiteral("x.") + checkoutHost));
    EXPECT_FALSE(IsPaymentProviderHost(QStringLiteral("bank.example")));

    struct Case {
        const char* host;
        bool other;
    } cases[] = {
        {"discord.com", true},          {"ptb.discord.com", true},   {"discordapp.com", true},
        {"accounts.google.com", true},  {"www.google.com", false},   {"m.facebook.com", true},
        {"x.com", true},                {"api.twitter.com", true},   {"appleid.apple.com", true},
        {"www.apple.com", false},       {"gist.github.com", true},   {"login.live.com", true},
        {"login.microsoftonline.com", true}, {"microsoft.com", false}, {"notx.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOtherSignInProvider(QString::fromUtf8(c.host)), c.other) << c.host;
    }
}

TEST(SiteUrl, SiteOrPaymentPagesAndThanksPages) {
    const QString checkoutHost = QString::fromUtf8(twbuild::kPaymentCheckoutHost);
    EXPECT_TRUE(IsSiteOrPaymentPageUrl(Site("https://SITE/zenith/buy?launcher=1")));
    EXPECT_TRUE(IsSiteOrPaymentPageUrl(Site("https://www.SITE/login/")));
    EXPECT_FALSE(IsSiteOrPaymentPageUrl(Site("https://SITE/forums/")));
    EXPECT_FALSE(IsSiteOrPaymentPageUrl(Site("https://SITE/")));
    EXPECT_TRUE(IsSiteOrPaymentPageUrl(QStringLiteral("https://") + checkoutHost + "/c/pay"));
    // The payment host doesn't excuse plain http.
    EXPECT_FALSE(IsSiteOrPaymentPageUrl(QStringLiteral("http://") + checkoutHost + "/c/pay"));

    struct Case {
        const char* url;
        // Needs the parameter launcher=1 in full, at any position in the query:
        // "item=7&launcher=1" passes and "launcher=10" doesn't. After a "#" the same text is
        // fragment, not query, and no longer counts.
        bool thanks;
    } cases[] = {
        {"https://SITE/zenith/thanks?launcher=1", true},
        {"https://www.SITE/zenith/shop/thanks?item=7&launcher=1", true},
        {"https://SITE/zenith/thanks?launcher=10", false},
        {"https://SITE/zenith/thanks?x=1", false},
        {"https://SITE/zenith/thanks", false},
        {"https://SITE/zenith/thanks/?launcher=1", false},
        {"https://other.example/zenith/thanks?launcher=1", false},
        {"https://SITE/zenith/thanks#?launcher=1", false},
        {"http://SITE/zenith/thanks?launcher=1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsThanksPage(Site(c.url)), c.thanks) << c.url;
    // The query is ignored, but the path must be equal to the last character, so a trailing slash
    // makes it another page.
    EXPECT_TRUE(IsSitePage(Site("https://SITE/zenith/launcher-game-ticket?x"),
                           QStringLiteral("/zenith/launcher-game-ticket")));
    EXPECT_FALSE(IsSitePage(Site("https://SITE/zenith/launcher-game-ticket/"),
                            QStringLiteral("/zenith/launcher-game-ticket")));
}

}  // namespace
