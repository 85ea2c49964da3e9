// The state files of the automatic DirectX 12 to DirectX 9 fallback.
#pragma once

#include <filesystem>
#include <string>

#include "crash/session_analysis.h"

namespace twlauncher {

// After every run: a DirectX 12 run moves the crash count (clean 0, lost device 2, early crash
// +1, late crash unchanged) and at 2 or more switches the renderer file to DirectX 9 with the
// reason, setting analysis.switchedToDx9. DirectX 9 runs change nothing.
void UpdateRendererFallback(const std::filesystem::path& installFolder, SessionAnalysis& analysis);

// The status text that explains an automatic switch while the renderer stays DirectX 9, else
// empty. Only reads.
std::string RendererFallbackNotice(const std::filesystem::path& installFolder);

// Deletes ".tw-launcher-fallback" and ".tw-launcher-crashes" in the install folder, so that a
// renderer the player picks again starts with a clean record. Missing files are fine.
void ResetRendererFallback(const std::string& installDir);

// The renderer file's last 16 bytes start with "dx9".
bool RendererFileSaysDx9(const std::filesystem::path& installFolder);

// Writes "dx9" to the renderer file and removes the reason file: the player chose DirectX 9,
// so no automatic switch is announced.
void ChooseDx9ByHand(const std::filesystem::path& installFolder);

}  // namespace twlauncher
