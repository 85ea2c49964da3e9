// One QGuiApplication for a whole test program, on the offscreen platform unless
// QT_QPA_PLATFORM names another. Header-only, so that tw_test_support itself needs no Qt:
//
//   const auto* const kQt = ::testing::AddGlobalTestEnvironment(new twtest::OffscreenGui(
//       "content_test", {}, [] { lodestar::ClearPinnedContent(); }));
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace twtest {

class OffscreenGui : public ::testing::Environment {
  public:
    // afterStart runs once the application exists; beforeEnd runs before it is destroyed (to
    // release what the program cached in Qt objects).
    explicit OffscreenGui(std::string programName, std::function<void()> afterStart = {},
                          std::function<void()> beforeEnd = {})
        : name_(std::move(programName)),
          afterStart_(std::move(afterStart)),
          beforeEnd_(std::move(beforeEnd)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        if (afterStart_) afterStart_();
    }
    void TearDown() override {
        if (beforeEnd_) beforeEnd_();
        app_.reset();
    }

  private:
    std::string name_;
    std::function<void()> afterStart_;
    std::function<void()> beforeEnd_;
    // Qt keeps references to argc and argv for the application's life.
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace twtest
