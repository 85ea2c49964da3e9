// Large state documents (an update manifest, an install marker) are parsed in parts side by
// side: the cutting of a text into parts of whole lines, and the running of one step per part.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace twlauncher {

// The text cut after line ends into up to four parts of at least 256 KiB each, as many as the
// machine has hardware threads; a single part when the text is too small for two.
std::vector<std::string_view> SplitIntoLineParts(std::string_view text);

// parse(k) for each of count parts: the first on this thread, the others on threads of their
// own, all ended before it returns. false when a thread could not be started (the parts it
// started were parsed all the same). parse must not throw.
bool RunPartsSideBySide(std::size_t count, const std::function<void(std::size_t)>& parse);

}  // namespace twlauncher
