#include "install/installer_payload.h"

#include "platform/launcher_image.h"
#include "platform/paths.h"

namespace twlauncher {

bool HasInstallerPayload() {
    try {
        auto info = twplatform::ReadLauncherImage(twplatform::OwnExePath());
        return info && info->HasPayload();
    } catch (...) {
        return false;
    }
}

}  // namespace twlauncher
