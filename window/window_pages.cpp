#include "window/window_pages.h"

namespace lodestar {

PageKeyHooks& PageKeys() {
    static PageKeyHooks hooks;
    return hooks;
}

Action PressFocusedBuyButton() {
    const auto& f = PageKeys().pressFocusedBuyButton;
    return f ? f() : Action::None;
}

void InstallToolkitHooks() {}

void LoadLauncherArtwork() {}

}  // namespace lodestar
