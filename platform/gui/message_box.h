// Qt presenter for the launcher's error box.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace twplatform {

// Shows a modal error box titled "Tamblewick Lodestar" with an OK button. Creates a
// QApplication for the duration when none exists. False when no display can be opened.
bool PresentErrorBoxWithQt(const std::string& text);

// An application object for a box or dialog shown where none exists yet (command and watch
// modes), on the X11 platform unless QT_QPA_PLATFORM names another; nullptr when one exists.
std::unique_ptr<QApplication> MakeQtApplicationIfNone();

// Registers PresentErrorBoxWithQt as the error box presenter.
void InstallQtErrorBox();

}  // namespace twplatform
