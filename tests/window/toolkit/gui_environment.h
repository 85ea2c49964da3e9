// A QGuiApplication on the offscreen platform for the whole test program, as the window has.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "window/toolkit/fonts.h"
#include "window/toolkit/render_cache.h"

namespace twtest {

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tw-window-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        lodestar::LoadDisplayFontFromResources();
    }
    void TearDown() override {
        lodestar::ReleaseUiCaches();
        app_.reset();
    }

  private:
    std::unique_ptr<QGuiApplication> app_;
};

inline ::testing::Environment* const kGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A transparent premultiplied canvas with a painter at a scale, as the window paints.
struct Canvas {
    QImage image;
    QPainter painter;
    Canvas(int w, int h, double scale = 1.0) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::transparent);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.scale(scale, scale);
    }
    QRgb Pixel(int x, int y) {
        if (painter.isActive()) painter.end();
        return image.pixel(x, y);
    }
};

}  // namespace twtest
