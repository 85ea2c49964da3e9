// The site check decides which addresses the launcher opens from its pages.
#include "web/site_url.h"

#include <gtest/gtest.h>

#include "tw_build_settings.h"

namespace {

QString Site(const char* rest) {
    return QString::fromUtf8(rest).replace(QStringLiteral("SITE"),
                                           QString::fromUtf8(twbuild::kSiteHost));
}

// The refused rows put the host where a loose text match would find it: as the start of a longer
// host, behind an unlisted subdomain, or before an @, where it is only user information and
// evil.example is the real host.
TEST(SiteUrl, AcceptsOnlyHttpsAddressesOfTheSite) {
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://SITE/", true},
        {"https://SITE", true},
        {"https://www.SITE/wiki/", true},
        {"HTTPS://SITE/zenith/buy?launcher=1", true},
        {"https://SITE:443/x", true},
        {"https://SITE/path with space", false},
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
    // A failure prints the pattern with SITE still in it, which is how the row reads in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(checkout::IsSiteUrl(Site(c.address)), c.accepted) << c.address;
    }
}

// The optional www label is compared without regard to case too.
TEST(SiteUrl, HostComparisonIgnoresCase) {
    const QString upper = QString::fromUtf8(twbuild::kSiteHost).toUpper();
    EXPECT_TRUE(checkout::IsSiteUrl(QStringLiteral("https://") + upper + QStringLiteral("/")));
    EXPECT_TRUE(checkout::IsSiteUrl(QStringLiteral("https://WWW.") + upper + QStringLiteral("/")));
}

}  // namespace
