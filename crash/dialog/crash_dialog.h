// The crash dialog's window: the ask and information forms, and the plain message box that
// stands in when the dialog cannot be shown.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "crash/exit_handling.h"

class QDialog;

namespace twlauncher {

// Shows the dialog modally (creating the application object when none exists) and returns
// the answer. In the ask form a dialog that cannot be shown falls back to a Yes/No message
// box with the content as plain text; in the information form nothing else is shown.
CrashDialogResult ShowCrashDialogWithQt(const CrashAdvice& advice, CrashDialogForm form,
                                        const std::string& outcome,
                                        const std::filesystem::path& gameFolder);

// Registers ShowCrashDialogWithQt as the crash dialog presenter.
void InstallQtCrashDialog();

// Called with each dialog once it is shown (tests look at it and press its buttons).
void SetCrashDialogShownHook(std::function<void(QDialog&)> hook);

}  // namespace twlauncher
