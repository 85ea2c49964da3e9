#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"

namespace twplatform {
namespace fs = std::filesystem;
namespace {

// The lock folder must be this user's own real folder: lock files in a folder that another
// user made could be held or swapped by that user.
bool LockFolderIsOwn(const fs::path& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0;
}

// Opens a lock file without following a link; only a regular file is used, so a FIFO or
// device planted under the name never blocks and a link never redirects the lock.
// shared: a lock file that other users of the folder must be able to open too (flock needs
// only a read handle).
int OpenLockFileAt(const fs::path& file, bool create, bool shared = false) {
    int flags = (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(file.c_str(), flags, shared ? 0644 : 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenLockFile(std::string_view name, bool create) {
    fs::path file = LockFilePath(name);
    if (!LockFolderIsOwn(file.parent_path())) return -1;
    return OpenLockFileAt(file, create);
}

int FlockNoWait(int fd, int kind) {
    int rc;
    do {
        rc = ::flock(fd, kind | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        removeOnRelease_ = std::move(other.removeOnRelease_);
        other.fd_ = -1;
        other.removeOnRelease_.clear();
    }
    return *this;
}

void NamedLock::Release() {
    if (fd_ < 0) return;
    // Removed while still held: a launcher that opened it meanwhile finds its lock on a file
    // that is no longer at the path and tries again.
    if (!removeOnRelease_.empty()) ::unlink(removeOnRelease_.c_str());
    removeOnRelease_.clear();
    // Unlock explicitly: a child that inherited the descriptor must not keep the lock alive.
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

fs::path LockFilePath(std::string_view name) {
    constexpr std::string_view kPrefix = "Local\\";
    if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
    std::string file;
    for (char c : name) file.push_back(c == '\\' || c == '/' ? '_' : c);
    return UserRuntimeDir() / (file + ".lock");
}

namespace {

// Locks an opened lock file without waiting; fd stays open only when the lock was taken.
LockAttempt TakeOpenedLock(int& fd) {
    if (fd < 0) return LockAttempt::Failed;
    if (FlockNoWait(fd, LOCK_EX) != 0) {
        int err = errno;
        ::close(fd);
        fd = -1;
        return err == EWOULDBLOCK ? LockAttempt::HeldByOther : LockAttempt::Failed;
    }
    return LockAttempt::Acquired;
}

bool ProbeOpenedLock(int fd) {
    if (fd < 0) return false;
    // A shared probe lock never makes two probes see each other as holders.
    bool held = FlockNoWait(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

}  // namespace

LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock) {
    lock.Release();
    int fd = OpenLockFile(name, true);
    const LockAttempt attempt = TakeOpenedLock(fd);
    lock.fd_ = fd;
    return attempt;
}

LockAttempt TryAcquireLockFile(const fs::path& file, NamedLock& lock) {
    lock.Release();
    // Each turn can only lose to a holder that removed the file after we opened it; a few
    // turns are plenty.
    for (int turn = 0; turn < 8; ++turn) {
        int fd = OpenLockFileAt(file, true, true);
        const LockAttempt attempt = TakeOpenedLock(fd);
        if (attempt != LockAttempt::Acquired) return attempt;
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock.fd_ = fd;
            lock.removeOnRelease_ = file;
            return LockAttempt::Acquired;
        }
        ::close(fd);
    }
    return LockAttempt::HeldByOther;
}

bool IsNamedLockHeld(std::string_view name) { return ProbeOpenedLock(OpenLockFile(name, false)); }

bool IsLockFileHeld(const fs::path& file) {
    return ProbeOpenedLock(OpenLockFileAt(file, false, true));
}

}  // namespace twplatform
