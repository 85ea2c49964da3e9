// Shared set-up of the page tests: the window world with the built-in content and every page
// installed, offscreen paints of the current page, and the real window under an X server for
// display tests and their screenshots.
//
//   class MyPageTest : public twtest::PageTest {};            offscreen, recorded paints
//   QImage shot = twtest::PaintFrame();                       one full frame at scale 1
//   class MyDisplayTest : public twtest::PageDisplayTest {};  the real window (skips without X)
//   ShowPage(PageId::Zenith); SaveScreenshot("zenith");     build/screenshots/zenith.png
// Keep display tests in *_display_test.cpp files of their own: one test program has one
// application object, and an offscreen test would make it offscreen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>

#include "pages/pages.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"
#include "window/content/content.h"
#include "window/frame_drawing.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/window_pages.h"

namespace twtest {

// The window world of a fresh start: built-in content (the content folder is empty), the
// artwork and fonts loaded, the toolkit's hooks and every page installed, Home current.
inline void SetUpPageWorld(const std::filesystem::path& installDir) {
    using namespace lodestar;
    ResetWindowWorld();
    twlauncher::App().options.installDir = installDir.string();
    LoadLauncherArtwork();
    InstallContentToolkitHooks();
    InstallToolkitHooks();
    CalendarGlyphPainter() = [](QPainter& g, float x, float y, float scale, int day, bool active) {
        DrawCalendarGlyph(g, x, y, scale, day, active);
    };
    LoadContent(&Win().artworkImage, Win().logoImage.isNull() ? nullptr : &Win().logoImage,
                installDir / ".tw-launcher-content", [] { LoadDisplayFontFromResources(); });
    InstallPages();
}

// One full frame of the current page (backdrop, page, scroll bar, top bar, overlays) into a
// 1280 x 820 image at the given scale, as the window paints it; hit layers and hot widgets
// hold what this paint registered. Wrap it in a ScopedPaintRecording to see what it drew.
inline QImage PaintFrame(float scale = 1,
                         const lodestar::LauncherViewState& view = lodestar::BuildViewState()) {
    QImage image(int(1280 * scale), int(820 * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter g(&image);
    lodestar::SetQualityModes(g);
    g.scale(scale, scale);
    lodestar::PaintPageSettled(g, view);
    return image;
}

// Offscreen page tests: a clean world before every test.
class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        SetUpPageWorld(dir.path() / "game");
    }
    void TearDown() override { ResetWindowWorld(); }
    TempDir dir;
};

// The real launcher window on the X server of DISPLAY (skips without one).
class PageDisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureDisplayApp(); }
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        SetUpPageWorld(dir.path() / "game");
        window = lodestar::CreateLauncherWindow();
        ASSERT_NE(window, nullptr);
        ProcessEventsUntil(
            [this] { return window->isVisible() && !window->ScreenImage().isNull(); });
    }
    void TearDown() override {
        if (window) window->close();
        ResetWindowWorld();
    }
    // Switches to page (as SetPage does) and waits until the cross-fade has settled.
    void ShowPage(lodestar::PageId page) {
        lodestar::SetPage(page);
        Settle();
    }
    // Repaints and waits for the window to settle (no cross-fade running).
    // The fade starts only with the paint that follows the invalidation, so a quiet moment
    // longer than a fade comes first: a fade is never caught before it has begun.
    void Settle() {
        lodestar::InvalidateWindow();
        QElapsedTimer quiet;
        quiet.start();
        ProcessEventsUntil([&] { return quiet.elapsed() >= 400 && !lodestar::CrossFadeRunning; },
                           3000);
        QCoreApplication::processEvents();
    }
    // The window's visible pixels into build/screenshots/NAME.png, for people to look at.
    void SaveScreenshot(const std::string& name) {
        const std::filesystem::path folder = BuildPath("screenshots");
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / (name + ".png");
        EXPECT_TRUE(window->ScreenImage().save(QString::fromStdString(file.string()))) << file;
    }
    TempDir dir;
    lodestar::LauncherWindow* window = nullptr;
};

}  // namespace twtest
