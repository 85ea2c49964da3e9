/*
 * Decides from small state files in the install folder when DirectX 12 has failed often enough to
 * move the player to DirectX 9. UpdateRendererFallback keeps the crash count and, at the
 * threshold, writes the renderer file and the reason; RendererFallbackNotice needs both to explain
 * the switch. ChooseDx9ByHand and ResetRendererFallback silence that notice by removing the
 * reason.
 */
#include "crash/renderer_fallback.h"

#include <system_error>

#include "crash/crash_preferences.h"
#include "crash/session_file.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

fs::path RendererFile(const fs::path& folder) { return folder / ".tw-launcher-renderer"; }
fs::path ReasonFile(const fs::path& folder) { return folder / ".tw-launcher-fallback"; }

}  // namespace

bool RendererFileSaysDx9(const fs::path& installFolder) {
    return ReadFileTail(RendererFile(installFolder), 16).rfind("dx9", 0) == 0;
}

void UpdateRendererFallback(const fs::path& installFolder, SessionAnalysis& analysis) {
    if (analysis.dx9) return;
    const std::int32_t old = ReadCrashCount(installFolder);
    std::int32_t count = old;
    if (!analysis.crashed) {
        count = 0;
    } else if (analysis.deviceLost) {
        // A lost device reaches the threshold in a single run, whatever the old count.
        count = 2;
    } else if (analysis.early) {
        // From 0 this gives 1 and only the count is stored; from 1 it gives 2 and the switch below
        // follows.
        count = old + 1;
    }
    WriteWholeFile(installFolder / ".tw-launcher-crashes", std::to_string(count) + "\n");
    // When the file already says dx9 no reason is written, so a choice made by hand is not
    // announced as automatic.
    if (count >= 2 && !RendererFileSaysDx9(installFolder)) {
        WriteWholeFile(RendererFile(installFolder), "dx9\n");
        WriteWholeFile(ReasonFile(installFolder),
                       analysis.deviceLost ? "devicelost\n" : "startup\n");
        analysis.switchedToDx9 = true;
    }
}

std::string RendererFallbackNotice(const fs::path& installFolder) {
    const std::string reason = ReadFileTail(ReasonFile(installFolder), 32);
    if (reason.empty() || !RendererFileSaysDx9(installFolder)) return {};
    if (reason.rfind("devicelost", 0) == 0) {
        return "DirectX 12 stopped working last time, so Tamblewick now uses DirectX 9. Switch "
               "back under Renderer.";
    }
    return "DirectX 12 closed during startup twice, so Tamblewick now uses DirectX 9. Switch "
           "back under Renderer.";
}

void ResetRendererFallback(const std::string& installDir) {
    // An empty folder would make the paths below relative and delete files in the current
    // directory.
    if (installDir.empty()) return;
    const fs::path folder(installDir);
    std::error_code ec;
    fs::remove(ReasonFile(folder), ec);
    fs::remove(folder / ".tw-launcher-crashes", ec);
}

void ChooseDx9ByHand(const fs::path& installFolder) {
    WriteWholeFile(RendererFile(installFolder), "dx9\n");
    std::error_code ec;
    fs::remove(ReasonFile(installFolder), ec);
}

}  // namespace twlauncher
