// The Home page's hover art: built-in pictures of the program's resources, decoded once and
// cached on the window thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <string>
#include <string_view>

namespace lodestar {

// The Home page's hover art: the built-in picture "HOME_" + key with letters and digits
// upper-cased and every other byte "_" ("playnow_on" is "HOME_PLAYNOW_ON"), or null.
const QImage* GetHomeArt(std::string_view key);
// The resource name that GetHomeArt looks up for a key.
std::string HomeArtResourceName(std::string_view key);

// Where the hover art's image bytes come from; empty when missing. The default (and an empty
// source) reads the program's resources (ProgramResource).
using HomeArtSource = std::function<QByteArray(const std::string& resourceName)>;
void SetHomeArtSource(HomeArtSource source);

// Empties the cache (exit, tests).
void ClearHomeArt();

}  // namespace lodestar
