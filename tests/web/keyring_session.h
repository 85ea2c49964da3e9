// A private D-Bus session with a real Secret Service (gnome-keyring, login keyring unlocked
// with an empty password) for the test process; both daemons end with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/process.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace twtest {

// Starts the bus first and puts its address into the process environment, so that the keyring
// daemon, the gdbus probe and the code under test all reach the same bus. The constructor returns
// only once the secrets service has an owner on it. The environment change affects the whole
// process until the destructor undoes it.
class KeyringSession {
  public:
    KeyringSession() {
        ::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        bus_ = ::fork();
        if (bus_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--print-address=1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The daemon prints its address as one line. The parent has closed its own write end, so
        // if the daemon cannot run the read meets end of file and the address stays empty.
        std::string address;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        ::close(fds[0]);
        if (address.empty()) throw std::runtime_error("no session bus (dbus-daemon)");
        // An empty previous_ stands for unset as well as for set but empty; the destructor removes
        // the variable in both cases.
        previous_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        int secret[2];
        if (::pipe(secret) != 0) throw std::runtime_error("pipe");
        const std::string home = home_.path().string();
        keyring_ = ::fork();
        if (keyring_ == 0) {
            // The login keyring is made in a folder of the test, unlocked with the password on
            // stdin.
            ::dup2(secret[0], 0);
            ::close(secret[1]);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_DATA_HOME");
            ::execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                     "--components=secrets", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(secret[0]);
        const char password[] = "tw-test";
        // sizeof counts the terminating zero, so one less is sent. Closing the pipe afterwards
        // gives the daemon its end of input.
        if (::write(secret[1], password, sizeof password - 1) < 0) throw std::runtime_error("write");
        ::close(secret[1]);
        using namespace std::chrono_literals;
        // A started daemon is not yet a registered one, so the bus is asked until the name has an
        // owner.
        const bool up = WaitFor(
            [] {
                return RunProcess({"/usr/bin/gdbus", "call", "--session", "--dest",
                                   "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                   "--method", "org.freedesktop.DBus.NameHasOwner",
                                   "org.freedesktop.secrets"})
                           .out.find("true") != std::string::npos;
            },
            10s);
        if (!up) throw std::runtime_error("gnome-keyring did not start");
    }
    ~KeyringSession() {
        // The keyring is a client of the bus, so it is ended first. Each daemon gets 3 s after
        // SIGTERM and 3 s after SIGKILL, so the worst case is about 12 s.
        for (pid_t p : {keyring_, bus_}) {
            if (p > 0) {
                ::kill(p, SIGTERM);
                // A child that has already ended keeps its pid until it is reaped, so the pid
                // still means the daemon here.
                twplatform::SpawnedProcess sp = twplatform::OpenProcessById(p);
                using namespace std::chrono_literals;
                if (!twplatform::WaitForProcessExit(sp, 3000ms)) {
                    ::kill(p, SIGKILL);
                    twplatform::WaitForProcessExit(sp, 3000ms);
                }
            }
        }
        if (previous_.empty()) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

  private:
    // Destroyed after the destructor's body, so the keyring's home outlasts the daemon that uses
    // it.
    TempDir home_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    std::string previous_;
};

// Writes dir/web-signin.bin from plain with the test-only writer (the launcher never writes it).
inline bool WriteStoredSignIn(const std::filesystem::path& dir, const std::string& plain) {
    // The plain text goes in through stdin, which keeps it out of the argument list.
    ProcessOptions o;
    o.stdinData = plain;
    return RunProcess({BuildPath("bin/tw-signin-blob").string(), (dir / "web-signin.bin").string()}, o)
               .exitCode == 0;
}

}  // namespace twtest
