// The launcher's error box ("Tamblewick Lodestar", error icon, OK).
#pragma once

#include <functional>
#include <string>

namespace twplatform {

// Shows text (UTF-8) in the error box: a message box where a display exists and a box
// presenter is registered, else the text on stderr. Blocks until dismissed.
void ShowErrorBox(const std::string& text);

// The window layer registers the presenter that draws the box; returns false when it could
// not show one (no display), and the text then goes to stderr.
void SetErrorBoxPresenter(std::function<bool(const std::string&)> presenter);

// True when a display server is named in the environment (X11 or Wayland).
bool HasDisplay();

// True when a window can be opened: HasDisplay, or a window platform named for Qt in
// QT_QPA_PLATFORM (such as "offscreen", which needs no display).
bool HasWindowSystem();

}  // namespace twplatform
