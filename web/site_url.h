// The site check: whether an address belongs to the game's own site.
#pragma once

#include <QString>

namespace checkout {

// True when address parses as an HTTPS address whose host, lower-cased, is the game site's
// host or that host with "www." in front; false otherwise. No side effects.
bool IsSiteUrl(const QString& address);

}  // namespace checkout
