// Polling a condition that another process makes true, with a limit.
#pragma once

#include <chrono>
#include <thread>

namespace twtest {

// Checks cond every 100 ms until it holds or limit has passed; true when it held (the last
// check is made at the limit).
template <typename Cond>
bool WaitFor(Cond cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return cond();
}

}  // namespace twtest
