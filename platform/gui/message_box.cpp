#include "platform/gui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "platform/error_box.h"

namespace twplatform {

bool PresentErrorBoxWithQt(const std::string& text) {
    std::unique_ptr<QApplication> ownApp;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "TamblewickLauncher";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("xcb")
                                                                       : qgetenv("QT_QPA_PLATFORM"));
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tamblewick Lodestar"),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.exec();
    return true;
}

void InstallQtErrorBox() { SetErrorBoxPresenter(PresentErrorBoxWithQt); }

}  // namespace twplatform
