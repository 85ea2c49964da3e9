// A QApplication on the display the test runs on, made before any web view, as the launcher
// makes it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace twtest {

class WidgetsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
        }
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "tw-web-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// Saves what the screen shows of the widget's outer rectangle to build/screenshots/NAME.png.
inline void SaveScreenshot(QWidget* w, const std::string& name) {
    std::filesystem::create_directories(BuildPath("screenshots"));
    QScreen* screen = w->screen();
    if (!screen) return;
    const QRect r = w->frameGeometry();
    screen->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .save(QString::fromStdString(BuildPath("screenshots/" + name + ".png").string()));
}

}  // namespace twtest
