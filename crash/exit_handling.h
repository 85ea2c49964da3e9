// What happens after every analysed game run: the fallback update and, after a crash, the
// advice, the crash dialog and the report as the player chose.
//
//   CrashDialogForm, CrashDialogResult  the dialog's two forms and its answer
//   BuildCrashDialogText   the dialog's content as plain text with the links' markup
//   BuildCrashDialogMarkup the same content as rich text for the dialog: everything escaped
//                          but the links the launcher makes
//   SetCrashDialogPresenter  the window that shows the dialog (registered by the launcher)
//   ShowCrashDialog        the presenter, or without one the text on stderr (a cancel)
//   HandleGameExit         the whole exit handling
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "crash/crash_advice.h"
#include "crash/crash_report_config.h"
#include "crash/session_analysis.h"

namespace twlauncher {

enum class CrashDialogForm { Ask, Information };

struct CrashDialogResult {
    bool send = false;        // "Send" (or Yes in the message box)
    bool alwaysSend = false;  // the check box was ticked when "Send" was pressed
    bool neverAsk = false;    // "Never ask again"
    bool repairRequested = false;
    bool useDx9Requested = false;
    std::filesystem::path gameFolder;  // what "View files…" opens
};

// The dialog's window title and main instruction.
inline constexpr const char* kCrashDialogTitle = "Tamblewick Lodestar";
inline constexpr const char* kCrashDialogInstruction = "Tamblewick closed unexpectedly.";
inline constexpr const char* kCrashDialogFooter =
    "Includes text logs and a minimal call-stack crash dump (MiniDumpNormal) only. Never "
    "includes screenshots, passwords, chat, or browser data.";

std::string BuildCrashDialogText(const CrashAdvice& advice, CrashDialogForm form,
                                 const std::string& outcome);
std::string BuildCrashDialogMarkup(const CrashAdvice& advice, CrashDialogForm form,
                                   const std::string& outcome);

// Shows the dialog modally and returns the answer; falls back to a plain message box itself
// when the dialog cannot be shown.
using CrashDialogPresenter = std::function<CrashDialogResult(
    const CrashAdvice& advice, CrashDialogForm form, const std::string& outcome,
    const std::filesystem::path& gameFolder)>;
void SetCrashDialogPresenter(CrashDialogPresenter presenter);

CrashDialogResult ShowCrashDialog(const CrashAdvice& advice, CrashDialogForm form,
                                  const std::string& outcome,
                                  const std::filesystem::path& gameFolder);

// A link target of the dialog: records what it asks for in result (or opens the game folder
// or an https page) and returns the footer text to show, empty to keep it.
std::string OnCrashDialogLink(const std::string& target, CrashDialogResult& result);

// After the run was marked done: fallback update, then by the preference nothing, the dialog,
// the report, and the link actions. Returns when all is done.
void HandleGameExit(const CrashReportConfig& config, SessionAnalysis& analysis);

}  // namespace twlauncher
