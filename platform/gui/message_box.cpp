/*
 * Shows an error text in a modal Qt box, starting a temporary Qt application when none exists.
 */
#include "platform/gui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "platform/error_box.h"

namespace twplatform {

std::unique_ptr<QApplication> MakeQtApplicationIfNone() {
    if (QApplication::instance()) return nullptr;
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "TamblewickLauncher";
    static char* argv[] = {name, nullptr};
    // Qt reads this variable while the application is constructed, so it must be set before that.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "xcb");
    return std::make_unique<QApplication>(argc, argv);
}

bool PresentErrorBoxWithQt(const std::string& text) {
    // Declared before the box, so it is destroyed after it.
    const std::unique_ptr<QApplication> ownApp = MakeQtApplicationIfNone();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tamblewick Lodestar"),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.exec();
    return true;
}

void InstallQtErrorBox() { SetErrorBoxPresenter(PresentErrorBoxWithQt); }

}  // namespace twplatform
