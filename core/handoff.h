// Hand-off to the installed launcher copy and its restart after a launcher update.
#pragma once

#include <string>
#include <vector>

namespace twlauncher {

// Starts the installed launcher copy ("Play Tamblewick.exe" in the install folder) so that it
// continues the job this launcher stopped after replacing it. In command mode the copy runs
// the same command again and this call waits for it and answers its exit code. Throws "The
// updated launcher could not start. Open Play Tamblewick again." when the copy cannot start.
int RestartInstalledLauncher();

// The argument vector RestartInstalledLauncher starts the installed copy with.
std::vector<std::string> RestartArguments();

}  // namespace twlauncher
