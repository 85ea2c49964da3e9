/*
 * Copies the view into the string that std::runtime_error needs.
 */
#include "install/install_error.h"

#include <stdexcept>
#include <string>

namespace twlauncher {

void ThrowRuntimeError(std::string_view text) { throw std::runtime_error(std::string(text)); }

}  // namespace twlauncher
