// Crash-safety test hook: in builds other than Release, the environment variable
// TW_TEST_KILL_AT="name:N" makes the process raise SIGKILL the N-th time (from 1) it passes
// the named point, so a test can stop an update at any step and check that the next run puts
// the folder right. In Release builds KillPoint does nothing and the variable is never read.
#pragma once

#include <string_view>

namespace twlauncher {

// Named points of an update run, in the order a run passes them.
void KillPoint(std::string_view name);

}  // namespace twlauncher
