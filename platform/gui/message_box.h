// Qt presenter for the launcher's error box.
#pragma once

#include <string>

namespace twplatform {

// Shows a modal error box titled "Tamblewick Lodestar" with an OK button. Creates a
// QApplication for the duration when none exists. False when no display can be opened.
bool PresentErrorBoxWithQt(const std::string& text);

// Registers PresentErrorBoxWithQt as the error box presenter.
void InstallQtErrorBox();

}  // namespace twplatform
