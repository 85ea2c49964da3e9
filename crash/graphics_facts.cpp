#include "crash/graphics_facts.h"

#include "platform/graphics_probe.h"

namespace twlauncher {

bool WindowsSupportsDx12() { return twplatform::Os().WindowsBuildNumber() > 19040; }

}  // namespace twlauncher
