/*
 * Hands a target to an external opener program, or to a handler installed in its place. ShellOpen
 * picks between the two on each call, and g_mutex guards the handler they share. FolderUrl is
 * independent of both and turns a path into a target.
 */
#include "platform/shell_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace twplatform {
namespace {

std::mutex g_mutex;
std::function<bool(const std::string&)> g_handler;

// True means only that the program was started; its exit status is read and dropped, so a failure
// inside the opener goes unnoticed.
bool SpawnOpener(const std::string& target) {
    const char* custom = std::getenv("TW_OPEN_COMMAND");
    // An empty variable counts as unset. posix_spawnp searches PATH for a name without a slash.
    const std::string program = (custom && *custom) ? custom : "xdg-open";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()),
                            nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Closes descriptors from 3 up in the child; stdout and stderr stay those of this process.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // The opener usually hands over to the browser and ends at once; reap it without blocking
    // the caller.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool ShellOpen(const std::string& target) {
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The handler is copied and then called without the lock, so it may itself call ShellOpen
        // or SetShellOpenHandler without a deadlock.
        handler = g_handler;
    }
    if (handler) return handler(target);
    return SpawnOpener(target);
}

void SetShellOpenHandler(std::function<bool(const std::string& target)> handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

std::string FolderUrl(const std::string& folder) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : folder) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace twplatform
