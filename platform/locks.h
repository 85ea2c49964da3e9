// Named locks shared by the processes of one user: an flock on a lock file in
// UserRuntimeDir(). The kernel drops the lock when its holder dies, so a crashed holder never
// blocks the next run (the same as an abandoned mutex).
//
//   kInstallerLockName, kRunningLockName   the two names the launcher and the game use
//   NamedLock                              an owned lock, released when the object dies
//   TryAcquireNamedLock                    take a lock now or report who stops us
//   IsNamedLockHeld                        probe without keeping the lock
//   LockFilePath                           where a name's lock file lives
//   TryAcquireLockFile, IsLockFileHeld     the same on a lock file at a given path
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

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
LockAttempt TryAcquireLockFile(const std::filesystem::path& file, NamedLock& lock);

// An owned lock. Move-only; Release() or the destructor gives it up.
class NamedLock {
  public:
    NamedLock() = default;
    ~NamedLock() { Release(); }
    NamedLock(NamedLock&& other) noexcept
        : fd_(other.fd_), removeOnRelease_(std::move(other.removeOnRelease_)) {
        other.fd_ = -1;
        other.removeOnRelease_.clear();
    }
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void Release();

  private:
    friend LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock);
    friend LockAttempt TryAcquireLockFile(const std::filesystem::path& file, NamedLock& lock);
    int fd_ = -1;
    std::filesystem::path removeOnRelease_;  // a lock file that is removed by its holder
};

// The lock file of a name: UserRuntimeDir() / (the name after "Local\" + ".lock").
std::filesystem::path LockFilePath(std::string_view name);

// Tries to take the lock without waiting, creating its lock file when needed. lock receives
// the owned lock on Acquired and stays empty otherwise.
LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock);

// True when someone else holds the lock right now. Never creates the lock file and never
// keeps the lock (a free lock is taken for an instant and let go).
bool IsNamedLockHeld(std::string_view name);

// TryAcquireNamedLock on the lock file at file (created when missing; a link, FIFO or device
// there fails), for a lock that every user and session of one folder must see. The holder
// removes the file when it lets the lock go, so the folder keeps no trace of a finished run;
// a lock is taken only on the file that is still at the path.
LockAttempt TryAcquireLockFile(const std::filesystem::path& file, NamedLock& lock);

// IsNamedLockHeld on the lock file at file; false when there is none.
bool IsLockFileHeld(const std::filesystem::path& file);

}  // namespace twplatform
