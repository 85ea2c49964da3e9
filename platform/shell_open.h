// Opening an address or a folder with the desktop's default program (xdg-open).
#pragma once

#include <functional>
#include <string>

namespace twplatform {

// Starts the desktop opener with the target as its one argument (never through a shell) and
// does not wait for it. False when it could not be started. TW_OPEN_COMMAND names another
// opener program (tests point it at a recorder).
bool ShellOpen(const std::string& target);

// Replaces the opener for tests: every ShellOpen goes to the handler instead; an empty handler
// restores the real one.
void SetShellOpenHandler(std::function<bool(const std::string& target)> handler);

// A folder as a file URL ("file:///..." with its path percent-encoded).
std::string FolderUrl(const std::string& folder);

}  // namespace twplatform
