#include "window/main_window.h"

#include <QApplication>
#include <QWidget>

namespace lodestar {

int RunLauncherWindow() {
    int argc = 1;
    char name[] = "TamblewickLauncher";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tamblewick Lodestar"));
    window.setFixedSize(1280, 820);
    window.show();
    app.exec();
    return 0;
}

}  // namespace lodestar
