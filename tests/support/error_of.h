// The text of the std::runtime_error a call throws, for tests that expect an exact sentence.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace twtest {

// Runs f and returns what() of the std::runtime_error it threw, or "" when it returned.
// Any other exception passes through, so the test fails on it.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace twtest
