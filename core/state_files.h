// Small launcher files in the install folder: the renderer choice and the add-on sizes.
#pragma once

#include <filesystem>

#include "core/app_state.h"
#include "install/update_result.h"

namespace twlauncher {

// install folder / ".tw-launcher-content"
std::filesystem::path ContentFolderPath();
// content folder / "addon-sizes.txt"
std::filesystem::path AddonSizesPath();
// install folder / ".tw-launcher-renderer"
std::filesystem::path RendererFilePath();

// The renderer named by a renderer file's text: the first whitespace-separated word,
// "dx12" or "dx9", anything else Automatic.
RendererChoice ParseRendererChoice(const std::string& text);
// "dx12", "dx9" or "auto".
const char* RendererWord(RendererChoice choice);

// Sets App().renderer from the renderer file (Automatic when missing or unreadable).
void LoadRendererChoice();
// Writes App().renderer to the renderer file; silent on failure.
void SaveRendererChoice();
// Sets the add-on sizes from the add-on sizes file; a missing file changes nothing.
void LoadAddonSizes();
// The plan callback of the setup job: stores the add-on sizes the manifest lists.
void SaveAddonSizes(const UpdateResult& result);

}  // namespace twlauncher
