/*
 * Takes a named lock in a forked child, so that a test can meet the lock held by another process.
 * The child sends '1' or '0' through a pipe and then sleeps until Kill ends it, which the
 * destructor also calls.
 */
#include "tests/support/lock_holder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/locks.h"

namespace twtest {

LockHolder::LockHolder(std::string_view lockName) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(fds[0]);
        twplatform::NamedLock lock;
        char answer =
            twplatform::TryAcquireNamedLock(lockName, lock) == twplatform::LockAttempt::Acquired
                ? '1'
                : '0';
        (void)!::write(fds[1], &answer, 1);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char answer = '0';
    ssize_t n;
    // A signal may interrupt the read, hence the retry. If the child dies before answering, read
    // returns 0 and acquired_ stays false.
    do {
        n = ::read(fds[0], &answer, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    acquired_ = n == 1 && answer == '1';
}

LockHolder::~LockHolder() { Kill(); }

void LockHolder::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace twtest
