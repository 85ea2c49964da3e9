/*
 * Ends the process with SIGKILL at a chosen pass of a named point when TW_TEST_HOOKS is defined,
 * and compiles to an empty function otherwise.
 */
#include "install/kill_points.h"

#ifdef TW_TEST_HOOKS
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

namespace twlauncher {

#ifdef TW_TEST_HOOKS
namespace {

struct KillTarget {
    std::string name;
    long count = 0;
};

// Read once, before any worker could need it: the first KillPoint runs on the run's thread.
const KillTarget& Target() {
    static const KillTarget target = [] {
        KillTarget t;
        const char* value = std::getenv("TW_TEST_KILL_AT");
        if (value == nullptr) return t;
        std::string text(value);
        // The last colon splits, so "a:b:3" gives the name "a:b" and the count 3. Without a colon
        // or a number the count stays 0, which turns the hook off.
        auto colon = text.rfind(':');
        if (colon == std::string::npos) return t;
        t.name = text.substr(0, colon);
        t.count = std::strtol(text.c_str() + colon + 1, nullptr, 10);
        return t;
    }();
    return target;
}

std::atomic<long> passed{0};

}  // namespace

void KillPoint(std::string_view name) {
    const KillTarget& target = Target();
    if (target.count <= 0 || name != target.name) return;
    // fetch_add returns the old value: with count 3, the passes see 0, 1 and 2, and the third one
    // matches.
    if (passed.fetch_add(1) + 1 == target.count) {
        ::kill(::getpid(), SIGKILL);
        ::pause();
    }
}
#else
void KillPoint(std::string_view) {}
#endif

}  // namespace twlauncher
