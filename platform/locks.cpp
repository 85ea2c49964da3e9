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

int OpenLockFile(std::string_view name, bool create) {
    fs::path file = LockFilePath(name);
    if (!LockFolderIsOwn(file.parent_path())) return -1;
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(file.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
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
        other.fd_ = -1;
    }
    return *this;
}

void NamedLock::Release() {
    if (fd_ < 0) return;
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

LockAttempt TryAcquireNamedLock(std::string_view name, NamedLock& lock) {
    lock.Release();
    int fd = OpenLockFile(name, true);
    if (fd < 0) return LockAttempt::Failed;
    if (FlockNoWait(fd, LOCK_EX) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? LockAttempt::HeldByOther : LockAttempt::Failed;
    }
    lock.fd_ = fd;
    return LockAttempt::Acquired;
}

bool IsNamedLockHeld(std::string_view name) {
    int fd = OpenLockFile(name, false);
    if (fd < 0) return false;
    // A shared probe lock never makes two probes see each other as holders.
    bool held = FlockNoWait(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

}  // namespace twplatform
