/*
 * Shows an error through a registered presenter, or prints it to stderr when there is no
 * presenter, no display, a forced setting or a presenter that returns false.
 */
#include "platform/error_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace twplatform {
namespace {
std::mutex gMutex;
std::function<bool(const std::string&)> gPresenter;
}  // namespace

void SetErrorBoxPresenter(std::function<bool(const std::string&)> presenter) {
    std::lock_guard lock(gMutex);
    gPresenter = std::move(presenter);
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool HasWindowSystem() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return HasDisplay() || (platform && *platform);
}

void ShowErrorBox(const std::string& text) {
    std::function<bool(const std::string&)> presenter;
    {
        std::lock_guard lock(gMutex);
        // The presenter is copied and called after the lock is released, because it may block
        // until the box is dismissed and would otherwise hold up, or deadlock with, a call to
        // SetErrorBoxPresenter.
        presenter = gPresenter;
    }
    const char* forced = std::getenv("TW_ERROR_BOX");  // "stderr": tests and scripts
    const bool toStderr = forced && std::string(forced) == "stderr";
    if (!toStderr && presenter && HasDisplay() && presenter(text)) return;
    std::fprintf(stderr, "Tamblewick Lodestar: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace twplatform
