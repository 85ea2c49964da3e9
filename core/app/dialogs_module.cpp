// The dialogs module's entry: the error box and the crash dialog, which every mode may show.
#include "core/app/modules.h"
#include "crash/dialog/crash_dialog.h"
#include "platform/gui/message_box.h"

extern "C" const twlauncher::DialogsModule* TwDialogsModuleEntry() {
    static const twlauncher::DialogsModule module{twplatform::PresentErrorBoxWithQt,
                                                  twlauncher::ShowCrashDialogWithQt};
    return &module;
}
