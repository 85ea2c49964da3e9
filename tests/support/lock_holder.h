// A second process that holds a named lock for a test, and dies when the test ends it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace twtest {

class LockHolder {
  public:
    // Forks a child that takes the lock and then waits; returns once the child has answered.
    explicit LockHolder(std::string_view lockName);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True when the child got the lock.
    bool acquired() const { return acquired_; }

    // Kills the child (SIGKILL, so nothing of it gets to clean up) and reaps it.
    void Kill();

  private:
    pid_t pid_ = -1;
    bool acquired_ = false;
};

}  // namespace twtest
