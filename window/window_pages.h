// The rest of the window's links to the pages and the toolkit: the keyboard's buy-button
// press, the toolkit's hooks and the launcher artwork.
#pragma once

#include <functional>

#include "window/toolkit/action.h"

namespace lodestar {

struct PageKeyHooks {
    // PressFocusedBuyButton of the Zenith page.
    std::function<Action()> pressFocusedBuyButton;
};
PageKeyHooks& PageKeys();

// The Zenith page's buy button when it has the keyboard focus; None otherwise or when the
// Zenith page has not installed its handler.
Action PressFocusedBuyButton();

// Installs what the drawing toolkit needs from the window (the Page hit layer, overlays).
void InstallToolkitHooks();
// Loads the launcher artwork (required) and the logo (optional) into the window state;
// throws "Launcher artwork is missing." or "Launcher artwork is damaged.".
void LoadLauncherArtwork();

}  // namespace lodestar
