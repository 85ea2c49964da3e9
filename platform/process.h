// Child processes: start with an argv vector and an environment, wait, read the exit code.
//
//   EnvironmentView        the launcher's own environment, changed without setenv
//   SpawnProcess           posix_spawn with only the listed descriptors, setsid, chdir
//   WaitForProcessExit     poll a pidfd, reap with waitid, map the status
//   ExitCodeFromWaitStatus signal deaths as Windows-style codes, 32-bit codes from stand-ins
//   kExitStatusStandIns    the 8-bit exit statuses that carry the game's 32-bit codes
//   ProcessHasEnded, ProcessImagePath  what the leftover check asks of a recorded process
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twplatform {

// A copy of the process environment taken once, then changed only through Set/Unset, so that
// threads never race with setenv; children get Snapshot().
class EnvironmentView {
public:
    static EnvironmentView& Instance();
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    std::optional<std::string> Get(const std::string& name) const;
    // "NAME=value" entries in their original order (new names last).
    std::vector<std::string> Snapshot() const;

private:
    EnvironmentView();
    std::vector<std::string> entries_;
};

struct SpawnRequest {
    std::vector<std::string> argv;          // argv[0] is the program's path
    std::optional<std::vector<std::string>> env;  // nullopt: EnvironmentView's snapshot
    std::filesystem::path workDir;          // empty: the launcher's own
    int outputFd = -1;                      // stdout and stderr of the child, -1: /dev/null
    bool newSession = true;                 // setsid: the child outlives the launcher's group
};

struct SpawnedProcess {
    pid_t pid = -1;
    int pidfd = -1;  // -1 when pidfd_open is not available; pid is then used
    std::chrono::system_clock::time_point startTime;  // taken just before the spawn
};

// Starts the process. Only stdin (/dev/null), stdout and stderr reach the child. Returns
// nullopt and sets error to the errno value when it cannot be started.
std::optional<SpawnedProcess> SpawnProcess(const SpawnRequest& request, int& error);

// Waits up to timeout for the child to end. Returns its exit code when it ended (and reaps it),
// nullopt while it runs. A negative timeout waits for ever.
std::optional<std::uint32_t> WaitForProcessExit(SpawnedProcess& process,
                                                std::chrono::milliseconds timeout);

// A process this one did not start, by its id (pidfd -1 when it cannot be opened, for example
// because it has ended). WaitForProcessExit then waits for its end and answers its exit code
// only when this process is its parent.
SpawnedProcess OpenProcessById(pid_t pid);

// Whether the process has ended, waiting up to timeoutMs (0: just look); never reaps it, so its
// parent still reads the exit code afterwards. A process without a pidfd counts as running
// while kill(pid, 0) finds it.
bool HasProcessEnded(const SpawnedProcess& process, int timeoutMs);

// Closes the pidfd without waiting (the child keeps running).
void ReleaseProcess(SpawnedProcess& process);

// An exit status on this system has 8 bits, so the game's own 32-bit codes that the crash
// handling tells apart cannot arrive as they are: the game exits with the stand-in status
// instead, and the status mapping turns it back into the code.
struct ExitStatusStandIn {
    int status;          // what the game passes to exit()
    std::uint32_t code;  // the code the launcher sees
};
inline constexpr ExitStatusStandIn kExitStatusStandIns[] = {
    {210, 0x54570012u},  // the game lost its graphics device
    {211, 0xC000007Bu},  // a program file of the wrong kind (bad image format)
    {212, 0xC0000135u},  // a program file the game needs is missing (DLL not found)
    {213, 0xC0000139u},  // an entry point the game needs is missing
};

// The stand-in exit status for a code, or -1 when the code has none.
int ExitStatusForCode(std::uint32_t code);

// An exit status as the game's crash handling expects it: the exit code (a stand-in status
// of kExitStatusStandIns turned into its code), or for a signal death the Windows status it
// corresponds to (SIGSEGV/SIGBUS 0xC0000005, SIGILL 0xC000001D, SIGABRT 0xC0000409, SIGFPE
// 0xC0000094, SIGKILL/SIGTERM 1, others 0xC000013A).
std::uint32_t ExitCodeFromWaitStatus(int status);

// True when an opened process (OpenProcessById) has ended or could not be opened; does not
// wait and does not reap.
bool ProcessHasEnded(const SpawnedProcess& process);

// The full path of the process's program (/proc/PID/exe), nullopt when it cannot be read or
// is longer than maxLength bytes.
std::optional<std::string> ProcessImagePath(pid_t pid, std::size_t maxLength);

// The system's message for an errno value (strerror), with a line break at its end.
std::string SystemErrorMessage(int error);

}  // namespace twplatform
