// The one thrower of installation errors: every sentence that installation and update code
// shows the player leaves through here, as a std::runtime_error whose what() is the whole text.
#pragma once

#include <string_view>

namespace twlauncher {

// Throws std::runtime_error(text). Never returns.
[[noreturn]] void ThrowRuntimeError(std::string_view text);

}  // namespace twlauncher
