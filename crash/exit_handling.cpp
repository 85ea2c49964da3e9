/*
 * Carries a finished run from its analysis to the player's decision and the actions that follow.
 * HandleGameExit updates the renderer fallback, stops if the run did not crash or the preference
 * is Never, and otherwise gathers driver facts and advice for both report and dialog. The dialog's
 * text comes from Parts and Render in a plain and a rich form; ShowCrashDialog hands the request
 * to the registered presenter or writes the text to stderr. The repair and DirectX 9 links only
 * set flags in CrashDialogResult, which HandleGameExit acts on after the dialog has returned.
 */
#include "crash/exit_handling.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "crash/crash_preferences.h"
#include "crash/crash_report.h"
#include "crash/graphics_facts.h"
#include "crash/renderer_fallback.h"
#include "platform/error_box.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBullet = "\xE2\x80\xA2";
constexpr const char* kViewFiles = "View files\xE2\x80\xA6";

// Guards gPresenter, which may be replaced while another thread is about to show a dialog.
std::mutex gPresenterMutex;
CrashDialogPresenter gPresenter;

// Reads the input one character at a time, so an ampersand it has written itself is never escaped
// again. Quotes are covered because Render puts link targets inside a double-quoted attribute.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The content in its parts, so that the plain and the rich form cannot drift apart.
struct DialogParts {
    std::string head;                // the question or the outcome, then "What may help:"
    std::vector<std::string> lines;  // advice lines
    struct Link {
        std::string target, label;
    };
    std::vector<Link> links;
};

// Fixes the order of the links: repair, DirectX 9, driver page, files. Render leaves out the
// spacer after the target "files", so that link has to stay last. The outcome is used only by the
// information form.
DialogParts Parts(const CrashAdvice& advice, CrashDialogForm form, const std::string& outcome) {
    DialogParts p;
    p.head = form == CrashDialogForm::Ask
                 ? "Send a crash report to help us fix it?\n\nWhat may help:"
                 : outcome + "\n\nWhat may help:";
    p.lines = advice.lines;
    if (advice.offerRepair) p.links.push_back({"repair", "Repair game files"});
    if (advice.offerDx9) p.links.push_back({"dx9", "Use DirectX 9"});
    if (!advice.driverUrl.empty()) {
        p.links.push_back({advice.driverUrl, "Get the latest graphics driver"});
    }
    if (form == CrashDialogForm::Ask) p.links.push_back({"files", kViewFiles});
    return p;
}

// lineBreak and spacer are what a line feed and the three spaces between links become.
template <typename Escape>
std::string Render(const DialogParts& p, const Escape& escape, const std::string& lineBreak,
                   const std::string& spacer) {
    // Only the texts are escaped; bullets, breaks and link markup are added around them
    // afterwards, or the rich form would show that markup as plain characters. The plain form uses
    // an escape that changes nothing and so contains the link markup too.
    std::string out = escape(p.head);
    for (const auto& line : p.lines) out += lineBreak + kBullet + " " + escape(line);
    std::string links;
    for (const auto& l : p.links) {
        links += "<a href=\"" + escape(l.target) + "\">" + escape(l.label) + "</a>";
        if (l.target != "files") links += spacer;
    }
    if (!links.empty()) out += lineBreak + lineBreak + links;
    return out;
}

#ifdef TW_TEST_HOOKS
// Tests answer the dialog without a window: TW_CRASH_DIALOG_ANSWER="button=send|dontsend|
// never|cancel;always=1;links=repair,dx9,files", and TW_CRASH_DIALOG_LOG names a file that
// gets every dialog's form and content.
bool AnswerFromTestHook(const CrashAdvice& advice, CrashDialogForm form, const std::string& outcome,
                        CrashDialogResult& result) {
    // Without an answer this returns false before logging anything, and ShowCrashDialog goes on to
    // the presenter.
    const char* answer = std::getenv("TW_CRASH_DIALOG_ANSWER");
    if (!answer || !*answer) return false;
    if (const char* log = std::getenv("TW_CRASH_DIALOG_LOG"); log && *log) {
        std::ofstream(log, std::ios::app)
            << "=== " << (form == CrashDialogForm::Ask ? "ask" : "information") << "\n"
            << BuildCrashDialogText(advice, form, outcome) << "\n";
    }
    std::string button, always, links;
    const std::string text = answer;
    size_t start = 0;
    // Splits at semicolons, then at the first equals sign; items without one are ignored and a
    // repeated key keeps its last value. For "button=send;always=1" the first item ends at 11 and
    // the next starts at 12; then end becomes text.size() = 20, start becomes 21 and the loop
    // stops.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) {
            const std::string k = item.substr(0, eq), v = item.substr(eq + 1);
            if (k == "button") button = v;
            if (k == "always") always = v;
            if (k == "links") links = v;
        }
        start = end + 1;
    }
    for (size_t s = 0; s < links.size();) {
        size_t e = links.find(',', s);
        if (e == std::string::npos) e = links.size();
        // Takes the same path as a click in the window, so the flags are set by the same code.
        OnCrashDialogLink(links.substr(s, e - s), result);
        s = e + 1;
    }
    if (form == CrashDialogForm::Ask) {
        result.send = button == "send";
        result.alwaysSend = result.send && always == "1";
        result.neverAsk = button == "never";
    }
    return true;
}
#endif

// Starts the launcher in repair mode as a separate process and releases it at once, so the exit
// handling does not wait for the repair to finish. If the start fails there is nothing to release.
void StartRepairLauncher(const fs::path& installFolder) {
    twplatform::SpawnRequest request;
    request.argv = {(installFolder / "Play Tamblewick.exe").string(), "--repair", "--install-dir",
                    installFolder.string()};
    request.workDir = installFolder;
    int error = 0;
    if (auto p = twplatform::SpawnProcess(request, error)) twplatform::ReleaseProcess(*p);
}

}  // namespace

std::string BuildCrashDialogText(const CrashAdvice& advice, CrashDialogForm form,
                                 const std::string& outcome) {
    return Render(
        Parts(advice, form, outcome), [](const std::string& s) { return s; }, "\n", "   ");
}

std::string BuildCrashDialogMarkup(const CrashAdvice& advice, CrashDialogForm form,
                                   const std::string& outcome) {
    // Rich text folds runs of spaces: the links keep their distance with fixed spaces.
    return Render(Parts(advice, form, outcome), EscapeHtml, "<br>", "&nbsp;&nbsp;&nbsp;");
}

void SetCrashDialogPresenter(CrashDialogPresenter presenter) {
    std::lock_guard lock(gPresenterMutex);
    gPresenter = std::move(presenter);
}

CrashDialogResult ShowCrashDialog(const CrashAdvice& advice, CrashDialogForm form,
                                  const std::string& outcome, const fs::path& gameFolder) {
    CrashDialogResult result;
    result.gameFolder = gameFolder;
#ifdef TW_TEST_HOOKS
    if (AnswerFromTestHook(advice, form, outcome, result)) return result;
#endif
    CrashDialogPresenter presenter;
    {
        std::lock_guard lock(gPresenterMutex);
        // Copied under the lock and called after its release: a modal dialog can stay open for
        // long, and holding the mutex meanwhile would block SetCrashDialogPresenter, or deadlock
        // if the dialog's own thread called it.
        presenter = gPresenter;
    }
    if (presenter && twplatform::HasDisplay()) {
        result = presenter(advice, form, outcome, gameFolder);
        if (form == CrashDialogForm::Information) {
            // Only the links count here: the report has already gone out.
            result.send = result.alwaysSend = result.neverAsk = false;
        }
        return result;
    }
    // Nobody can answer: the question counts as cancelled, and its text is not lost.
    std::fprintf(stderr, "%s: %s\n\n%s\n", kCrashDialogTitle, kCrashDialogInstruction,
                 BuildCrashDialogText(advice, form, outcome).c_str());
    std::fflush(stderr);
    return result;
}

std::string OnCrashDialogLink(const std::string& target, CrashDialogResult& result) {
    if (target == "repair") {
        result.repairRequested = true;
        return "Repair starts when you close this window.";
    }
    if (target == "dx9") {
        result.useDx9Requested = true;
        return "Done: your next Play uses DirectX 9. Switch back any time under Renderer.";
    }
    if (target == "files") {
        if (!result.gameFolder.empty()) {
            twplatform::ShellOpen(twplatform::FolderUrl(result.gameFolder.string()));
        }
        return {};
    }
    // The prefix has to stand at position 0; a target with another scheme opens nothing.
    if (target.rfind("https://", 0) == 0) twplatform::ShellOpen(target);
    return {};
}

void HandleGameExit(const CrashReportConfig& config, SessionAnalysis& analysis) {
    const fs::path folder = config.installDir;
    // Comes before the crash and preference checks: a clean run has to reset the crash count, and
    // a player who chose Never still gets the fallback. It may set switchedToDx9, which is read
    // further down.
    UpdateRendererFallback(folder, analysis);
    if (!analysis.crashed) return;
    const CrashReportPreference preference = ReadCrashReportPreference(folder);
    if (preference == CrashReportPreference::Never) return;

    const GpuDriverInfo gpu = ReadGpuDriverInfo(analysis.crashText);
    const CrashAdvice advice = BuildCrashAdvice(folder, analysis, gpu);
    const fs::path gameFolder = GameFolder(folder);
    CrashDialogResult answer;
    answer.gameFolder = gameFolder;
    if (preference == CrashReportPreference::Always) {
        // Sent before any window opens, because the information form shows the outcome.
        const std::string outcome = SendCrashReport(config, folder, analysis, gpu, advice);
        // With Always, a window opens only when there is something to do or to know: a repair or
        // DirectX 9 offer, an automatic switch, or a driver page. Otherwise the outcome is not
        // shown.
        if (advice.offerRepair || advice.offerDx9 || analysis.switchedToDx9 ||
            !advice.driverUrl.empty()) {
            answer = ShowCrashDialog(advice, CrashDialogForm::Information, outcome, gameFolder);
        }
    } else {
        answer = ShowCrashDialog(advice, CrashDialogForm::Ask, {}, gameFolder);
        // The preference is stored before the upload starts, so the choice does not depend on how
        // the upload ends.
        if (answer.neverAsk) {
            WriteCrashReportPreference(folder, CrashReportPreference::Never);
        } else if (answer.alwaysSend) {
            WriteCrashReportPreference(folder, CrashReportPreference::Always);
        }
        if (answer.send) SendCrashReport(config, folder, analysis, gpu, advice);
    }
    // Runs after UpdateRendererFallback, so when this same exit has just switched automatically,
    // the reason file is removed again and no notice appears.
    if (answer.useDx9Requested) ChooseDx9ByHand(folder);
    if (answer.repairRequested) StartRepairLauncher(folder);
}

}  // namespace twlauncher
