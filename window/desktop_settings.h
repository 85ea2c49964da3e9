// The desktop's own settings that the window follows.
#pragma once

#include <optional>

namespace lodestar {

// GNOME's org.gnome.desktop.interface enable-animations, read through GIO when the schema is
// installed; nullopt when it cannot be known.
std::optional<bool> DesktopAnimationSetting();

}  // namespace lodestar
