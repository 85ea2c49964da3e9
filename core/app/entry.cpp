#include "core/app/entry.h"

namespace twlauncher {

int LauncherMain(int, char**) { return 0; }

}  // namespace twlauncher
