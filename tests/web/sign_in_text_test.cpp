// The texts of signing in: the string-field reader, the post body, the names and the ticket.
#include "web/sign_in_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tw_build_settings.h"
#include "web/json_field.h"

namespace {

using namespace checkout;

// Copies the bytes out through view(), so the result outlives a temporary SecretString, as in
// Str(JsonStringField(...)).
std::string Str(const SecretString& s) { return std::string(s.view()); }

TEST(JsonStringField, ReadsTheFirstQuotedKeyAsWritten) {
    struct Case {
        const char* text;
        const char* key;
        // Empty covers a missing key, a value that is no string and a string that never closes;
        // the caller can't tell them apart. In the "reason":"login" row the first quoted login is
        // followed by a comma, so the answer is empty and "jo" is not reached.
        const char* value;
    } cases[] = {
        {R"({"token":"abc","user":"Jo"})", "user", "Jo"},
        {"{\"user\" \t\r\n:\n \"Jo\"}", "user", "Jo"},
        {R"({"user":"a\"b\\c\/d"})", "user", "a\"b\\c/d"},
        {R"({"user":"\b\f\n\r\t"})", "user", "\b\f\n\r\t"},
        {R"({"user":"\u00e9\u20AC"})", "user", "\xC3\xA9\xE2\x82\xAC"},
        {R"({"user":"\ud83d\ude00"})", "user", "\xF0\x9F\x98\x80"},
        {R"({"user":"\u0041x"})", "user", "Ax"},
        {R"({"user":"\u4Zzz!"})", "user", "\x04!"},
        {"{\"user\":\"\xC3\xA9t\xC3\xA9\"}", "user", "\xC3\xA9t\xC3\xA9"},
        {R"({"user":"\q"})", "user", "q"},
        {R"({"user":5})", "user", ""},
        {R"({"user" "Jo"})", "user", ""},
        {R"({"user":)", "user", ""},
        {R"({"user":"open)", "user", ""},
        {R"({"user":"x\)", "user", ""},
        {R"({"user":"\u12"})", "user", ""},
        {R"({"name":"Jo"})", "user", ""},
        // Only the first occurrence counts, even inside another value.
        {R"({"ok":false,"reason":"login","login":"jo"})", "login", ""},
        {R"({"a":{"user":"inner"},"user":"outer"})", "user", "inner"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(JsonStringField(c.text, c.key)), c.value) << c.text;
    }
    // The index must be that of the opening quote: in x"ab" position 1 is the quote, while
    // position 0 is the x and yields nothing.
    EXPECT_EQ(Str(JsonReadStringAt(R"(x"ab")", 1)), "ab");
    EXPECT_EQ(Str(JsonReadStringAt(R"(x"ab")", 0)), "");
}

TEST(SignInPost, BodyAndTarget) {
    const std::string token(43, 'T');
    const QString site = QString::fromUtf8(twbuild::kSiteHost);
    struct Case {
        QString start;
        // The expected target is path and query, percent-encoded as one form value. In "/a
        // b&c=d?e/f?g h&i=j" the & must become %26, or it would end the "to" field early.
        // Addresses with no path, with a port or with no valid form fall back to
        // /zenith/buy?launcher=1.
        const char* to;
    } cases[] = {
        {"https://" + site + "/zenith/buy?launcher=1", "%2Fzenith%2Fbuy%3Flauncher%3D1"},
        {"https://" + site + "/a b&c=d?e/f?g h&i=j", "%2Fa%20b%26c%3Dd%3Fe%2Ff%3Fg%20h%26i%3Dj"},
        {"https://" + site + "/zenith/launcher-game-ticket", "%2Fzenith%2Flauncher-game-ticket"},
        {"https://" + site + "/x.y_z~-", "%2Fx.y_z~-"},
        {"https://" + site + "/caf\u00e9", "%2Fcaf%C3%A9"},
        {"https://" + site + "?q=1", "%2Fzenith%2Fbuy%3Flauncher%3D1"},
        {"not an address", "%2Fzenith%2Fbuy%3Flauncher%3D1"},
        {"https://" + site + ":8443/zenith", "%2Fzenith%2Fbuy%3Flauncher%3D1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(BuildSignInPostBody(token, c.start)), "token=" + token + "&to=" + c.to)
            << c.start.toStdString();
    }
}

// A stored token is exactly 43 characters out of letters, digits, "-" and "_".
TEST(StoredToken, FormIsExact) {
    EXPECT_TRUE(IsValidStoredToken(std::string(43, 'a')));
    EXPECT_TRUE(IsValidStoredToken("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234"));
    EXPECT_FALSE(IsValidStoredToken(std::string(42, 'a')));
    EXPECT_FALSE(IsValidStoredToken(std::string(44, 'a')));
    // 42 letters plus one sign keep the length at 43, so only the sign itself can cause the
    // refusal.
    EXPECT_FALSE(IsValidStoredToken(std::string(42, 'a') + "="));
    EXPECT_FALSE(IsValidStoredToken(std::string(42, 'a') + "+"));
    EXPECT_FALSE(IsValidStoredToken(""));
}

// The limit counts UTF-16 units, not characters, so an emoji costs two.
TEST(SignedInName, CutNeverSplitsASurrogatePair) {
    const QString seventy(70, QLatin1Char('n'));
    EXPECT_EQ(CutToUnits(seventy, 64), QString(64, QLatin1Char('n')));
    // 63 letters and an emoji: the pair straddles the limit and is dropped whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString straddling = QString(63, QLatin1Char('n')) + emoji + QStringLiteral("tail");
    EXPECT_EQ(CutToUnits(straddling, 64), QString(63, QLatin1Char('n')));
    // 62 letters and the pair make exactly 64 units, so the emoji stays and only the tail goes.
    const QString fitting = QString(62, QLatin1Char('n')) + emoji + QStringLiteral("tail");
    EXPECT_EQ(CutToUnits(fitting, 64), QString(62, QLatin1Char('n')) + emoji);
    // Control characters are removed without a space in their place, and the leading plus sign is
    // kept.
    EXPECT_EQ(CleanSignInState(QStringLiteral("+Jo\nAnn\t\x01")), QStringLiteral("+JoAnn"));
}

// The result is all or nothing: a page that breaks one rule yields neither login nor ticket. "ok"
// must be the bare word true, not the string "true"; the login may have 32 characters but not 33,
// and the ticket 16 to 200. A dot is fine in a login but not in a ticket.
TEST(TicketPage, Rules) {
    const std::string cookie43(43, 'C');
    struct Case {
        std::string page;
        const char* login;
        std::string ticket;
    } cases[] = {
        {R"({"ok":true,"login":"player.09","cookie":")" + cookie43 + "\"}", "player.09", cookie43},
        {R"({"ok":  true,"login":"p","cookie":")" + cookie43 + "\"}", "p", cookie43},
        {"{\"ok\" \r\n: true,\"login\":\"p\",\"cookie\":\"" + cookie43 + "\"}", "p", cookie43},
        {R"({"ok":"true","login":"p","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"ok":false,"reason":"signed out","login":"p","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"login":"p","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"ok":true,"login":")" + std::string(32, 'L') + R"(","cookie":")" + cookie43 + "\"}",
         "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", cookie43},
        {R"({"ok":true,"login":")" + std::string(33, 'L') + R"(","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"ok":true,"login":"","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"ok":true,"login":"a b","cookie":")" + cookie43 + "\"}", "", ""},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(15, 'C') + "\"}", "", ""},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(16, 'C') + "\"}", "p", std::string(16, 'C')},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(200, 'C') + "\"}", "p", std::string(200, 'C')},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(201, 'C') + "\"}", "", ""},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(42, 'C') + ".\"}", "", ""},
        {R"({"ok":true,"login":"p","cookie":")" + std::string(42, 'C') + "=\"}", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const TicketFields f = ReadTicketPage(c.page);
        // Both fields are compared in each row, so a refused page that still filled one of them
        // would fail.
        EXPECT_EQ(Str(f.login), c.login) << c.page;
        EXPECT_EQ(Str(f.ticket), c.ticket) << c.page;
    }
}

TEST(Secrets, WipedInPlaceAcrossSharedCopies) {
    // fromUtf8 gives a writable buffer of its own; a QStringLiteral would point at constant data,
    // which can't be wiped in place.
    QString a = QString::fromUtf8("secret-ticket-value");
    QString shared = a;  // implicitly shared: one buffer
    // constData() doesn't detach, so the pointer still leads to the buffer that both strings
    // share.
    const QChar* buffer = shared.constData();
    WipeSharedText(a);
    EXPECT_TRUE(a.isEmpty());
    // "shared" keeps its size and keeps the buffer alive, so reading it here is valid even though
    // "a" is already empty. The zeros show that the wipe wrote to the common buffer instead of to
    // a detached copy.
    for (qsizetype i = 0; i < shared.size(); ++i) EXPECT_EQ(buffer[i].unicode(), 0);
    SecretString s("0123456789abcdefghijklmnopqrstuvwxyz");
    WipeSecretString(s);
    EXPECT_TRUE(s.empty());
}

}  // namespace
