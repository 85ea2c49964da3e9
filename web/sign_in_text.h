// The texts of signing in: the stored token's form, the sign-in post body, the state the
// site's pages report, the signed-in name's limits and the game ticket page's rules.
#pragma once

#include <QString>
#include <string_view>

#include "web/secret.h"

namespace checkout {

// Exactly 43 bytes of A-Z, a-z, 0-9, "-" and "_".
bool IsValidStoredToken(std::string_view token);

// "token=" + token + "&to=" + the start address's path and query, percent-encoded; "to" is
// "/zenith/buy?launcher=1" when the address does not parse or has no path.
SecretString BuildSignInPostBody(std::string_view token, const QString& startUrl);

// The start address's "to" before encoding (path, then "?" and the query when there is one).
QString SignInPostTarget(const QString& startUrl);

// Cuts name to at most maxUnits UTF-16 units without splitting a surrogate pair.
QString CutToUnits(const QString& name, int maxUnits);

// The sign-in state a page reported ("+name", "-", ""), characters below U+0020 removed.
QString CleanSignInState(const QString& state);

// The longest signed-in name kept, in UTF-16 units.
inline constexpr int kSignedInNameUnits = 64;

// The game ticket read from the ticket page's text; both empty when the page did not give a
// valid one.
struct TicketFields {
    SecretString login;
    SecretString ticket;
};
// "ok" true, "login" 1-32 bytes of 0x21-0x7E, "cookie" 16-200 bytes of A-Z, a-z, 0-9, "-", "_".
TicketFields ReadTicketPage(std::string_view pageText);

}  // namespace checkout
