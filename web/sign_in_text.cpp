/*
 * Turns sign-in data into text and back, working on its arguments alone with no state kept between
 * calls. On the way out, a start address is reduced to path and query, then percent-encoded behind
 * the token in one secret buffer. On the way in, a page's text yields a login and a ticket, handed
 * back both together or not at all.
 */
#include "web/sign_in_text.h"

#include "web/json_field.h"
#include "web/site_url.h"

namespace checkout {
namespace {

bool IsTokenByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

bool IsValidStoredToken(std::string_view token) {
    if (token.size() != 43) return false;
    for (char c : token) {
        if (!IsTokenByte(c)) return false;
    }
    return true;
}

QString SignInPostTarget(const QString& startUrl) {
    QString path, query;
    if (!ParseHttpsUrl(startUrl, nullptr, &path, &query) || path.isEmpty()) {
        return QStringLiteral("/zenith/buy?launcher=1");
    }
    return query.isEmpty() ? path : path + QLatin1Char('?') + query;
}

SecretString BuildSignInPostBody(std::string_view token, const QString& startUrl) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray to = SignInPostTarget(startUrl).toUtf8();
    SecretString body;
    // 6 is "token=", 4 is "&to=", and each byte of the target takes at most three characters, so
    // the appends below never have to grow the buffer.
    body.reserve(6 + token.size() + 4 + std::size_t(to.size()) * 3);
    body.append("token=");
    // Appended unescaped: the alphabet IsValidStoredToken accepts needs no encoding, but that test
    // is the caller's to make.
    body.append(token.data(), token.size());
    body.append("&to=");
    for (const char ch : to) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            body.push_back(char(c));
        } else {
            // "/" is 0x2F: the high half gives "2" and the low half 15 gives "F", so "%2F". The
            // unsigned type keeps both indexes within 0 to 15 for bytes above 0x7F.
            body.push_back('%');
            body.push_back(hex[c >> 4]);
            body.push_back(hex[c & 15]);
        }
    }
    return body;
}

QString CutToUnits(const QString& name, int maxUnits) {
    if (name.size() <= maxUnits) return name;
    // Here name is longer than maxUnits, so name[n] below is in range. With a limit of 64 and a
    // pair at indexes 63 and 64, the cut moves back to 63 units.
    int n = maxUnits;
    // Never leave half of a surrogate pair at the end.
    if (n > 0 && name[n - 1].isHighSurrogate() && name[n].isLowSurrogate()) --n;
    return name.left(n);
}

QString CleanSignInState(const QString& state) {
    QString out;
    out.reserve(state.size());
    for (const QChar c : state) {
        if (c.unicode() >= 0x20) out.push_back(c);
    }
    return out;
}

TicketFields ReadTicketPage(std::string_view page) {
    TicketFields f;
    bool ok = false;
    if (page.size() >= 4) {
        const std::size_t at = page.find("\"ok\"");
        if (at != std::string_view::npos) {
            std::size_t i = at + 4;
            while (i < page.size() && (page[i] == ' ' || page[i] == '\t' || page[i] == '\r' ||
                                       page[i] == '\n' || page[i] == ':')) {
                ++i;
            }
            ok = page.substr(i, 4) == "true";
        }
    }
    f.login = JsonStringField(page, "login");
    f.ticket = JsonStringField(page, "cookie");
    bool valid = ok && !f.login.empty() && f.login.size() <= 32 && f.ticket.size() >= 16 &&
                 f.ticket.size() <= 200;
    for (const char c : f.login.view()) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E) valid = false;
    }
    for (const char c : f.ticket.view()) {
        if (!IsTokenByte(c)) valid = false;
    }
    // Emptying both fields is how a failure is reported, so a good login beside a bad ticket must
    // go too.
    if (!valid) {
        WipeSecretString(f.ticket);
        WipeSecretString(f.login);
    }
    return f;
}

}  // namespace checkout
