// Named locks shared by the processes of one user: an flock on a lock file in
// UserRuntimeDir(). The kernel drops the lock when its holder dies, so a crashed holder never
// blocks the next run (the same as an abandoned mutex).
//
//   kInstallerLockName, kRunningLockName   the two names the launcher and the game use
//   NamedLock                              an owned lock, released when the object dies
//   TryAcquireNamedLock                    take a lock now or report who stops us
//   IsNamedLockHeld                        probe without keeping the lock
//   LockFilePath                           where a name's lock file lives
#pragma once

#include <filesystem>
#include <string_view>

namespace twplatform {

// Held by every install, update and reinstall run while it changes the install folder.
inline constexpr std::string_view kInstallerLockName = "Local\\TamblewickLodestarInstaller";
// Held by the game while it runs; the launcher only probes it.
inline constexpr std::string_view kRunningLockName = "Local\\TamblewickLodestarRunning";

enum class LockAttempt {
    Acquired,     // the lock is ours (also when a previous holder died)
    HeldByOther,  // another holder has it (another process, or another open in this one)
    Failed,       // the lock file could not be made or opened
};

class NamedLock;
LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock);

// An owned lock. Move-only; Release() or the destructor gives it up.
class NamedLock {
  public:
    NamedLock() = default;
    ~NamedLock() { Release(); }
    NamedLock(NamedLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void Release();

  private:
    friend LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock);
    int fd_ = -1;
};

// The lock file of a name: UserRuntimeDir() / (the name after "Local\" + ".lock").
std::filesystem::path LockFilePath(std::string_view name);

// Tries to take the lock without waiting, creating its lock file when needed. lock receives
// the owned lock on Acquired and stays empty otherwise.
LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock);

// True when someone else holds the lock right now. Never creates the lock file and never
// keeps the lock (a free lock is taken for an instant and let go).
bool IsNamedLockHeld(std::string_view name);

}  // namespace twplatform
