/*
 * Launcher and helper talk over one stream socket pair in length-framed messages that come in a
 * fixed order: five string lists with an optional log descriptor, an eight-byte reply, a
 * two-letter verdict and finally a four-byte exit code. Start sends the lists and blocks for the
 * reply, while RunGameSpawnHelper reads them, spawns the game, answers and waits for the verdict
 * before it execs the watcher. A closed socket also carries meaning, since each side takes it as
 * the other having ended or given up. WaitForRelayedExit can receive a code only after
 * ReleaseWatcher.
 */
#include "platform/game_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace twplatform {
namespace {

// Messages are a u32 length followed by that many bytes; strings inside are u32-length
// prefixed as well.
void PutU32(std::string& out, std::uint32_t v) {
    // Low byte first: 0x01020304 goes out as 04 03 02 01, which GetU32 undoes by reading from the
    // highest index down.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU32(const std::string& in, size_t& at, std::uint32_t& v) {
    // If at lies past the end, the subtraction wraps to a huge value and passes the first test, so
    // the second one refuses it. On failure at and v keep their values.
    if (in.size() - at < 4 || at > in.size()) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    at += 4;
    return true;
}

// Each string carries its own length, so it may be empty or contain zero bytes. A list holding
// just "ab" takes 10 bytes: 4 for the count, 4 for the length and 2 of text.
void PutStrings(std::string& out, const std::vector<std::string>& list) {
    PutU32(out, static_cast<std::uint32_t>(list.size()));
    for (const auto& s : list) {
        PutU32(out, static_cast<std::uint32_t>(s.size()));
        out += s;
    }
}

// Moves at past the list, so consecutive calls read consecutive lists. On false the list may be
// partly filled and at may have moved, so the whole message has to be dropped.
bool GetStrings(const std::string& in, size_t& at, std::vector<std::string>& list) {
    std::uint32_t n = 0;
    if (!GetU32(in, at, n) || n > 100000) return false;
    list.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t len = 0;
        // A successful GetU32 leaves at no greater than the size, so this subtraction cannot wrap,
        // and an overlong length is refused before the copy.
        if (!GetU32(in, at, len) || in.size() - at < len) return false;
        list.emplace_back(in, at, len);
        at += len;
    }
    return true;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE, which would by default end the process.
bool WriteFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// End of stream part way (recv returns 0) counts as failure. A size of 0 succeeds without touching
// the socket, which is how an empty body is read.
bool ReadFully(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Sends one framed message, with an optional descriptor riding on its first byte.
bool SendMessage(int fd, const std::string& body, int passFd) {
    std::string frame;
    PutU32(frame, static_cast<std::uint32_t>(body.size()));
    frame += body;
    // Only one byte goes through sendmsg, which ties the descriptor to a known place where the
    // one-byte recvmsg in ReceiveMessage picks it up. The length prefix guarantees that this byte
    // exists even for an empty body.
    iovec iov{frame.data(), 1};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
    }
    ssize_t n;
    do {
        n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    bool ok = n == 1 && WriteFully(fd, frame.data() + 1, frame.size() - 1);
    // The frame is a second copy of a body that may hold the game's environment, so it is wiped
    // whether or not the send worked.
    explicit_bzero(frame.data(), frame.size());
    return ok;
}

// Blocks until a whole message is in. After false the stream may stand in the middle of a message,
// so the socket should not be read again. A descriptor stored in passedFd belongs to the caller,
// who must close it.
bool ReceiveMessage(int fd, std::string& body, int* passedFd) {
    if (passedFd) *passedFd = -1;
    char first = 0;
    iovec iov{&first, 1};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC sets close-on-exec as the descriptor arrives, leaving no gap in which a
        // spawn could inherit it.
        n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n != 1) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && passedFd) {
            std::memcpy(passedFd, CMSG_DATA(c), sizeof(int));
        }
    }
    char header[4];
    header[0] = first;
    if (!ReadFully(fd, header + 1, 3)) return false;
    std::string h(header, 4);
    size_t at = 0;
    std::uint32_t len = 0;
    GetU32(h, at, len);
    // The limit is 64 MiB (67108864 bytes), tested before the allocation so that a garbled length
    // cannot ask for up to 4 GiB.
    if (len > (64u << 20)) return false;
    body.assign(len, '\0');
    return ReadFully(fd, body.data(), len);
}

void ZeroStrings(std::vector<std::string>& list) {
    for (auto& s : list) explicit_bzero(s.data(), s.size());
}

}  // namespace

// Closing the socket makes a helper that still waits for its verdict exit without becoming the
// watcher. WNOHANG reaps the helper only if it has already ended, so a running watcher does not
// block destruction.
WatchedGameStart::~WatchedGameStart() {
    if (socket_ >= 0) ::close(socket_);
    if (helper_ > 0) {
        int status = 0;
        ::waitpid(helper_, &status, WNOHANG);
    }
}

std::optional<std::int32_t> WatchedGameStart::Start(const std::string& helperExe,
                                                    const SpawnRequest& game,
                                                    const std::vector<std::string>& watcherArgv,
                                                    int& error) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = errno;
        return std::nullopt;
    }
    // The helper's end is passed as its standard input, the one descriptor besides the output
    // ones that reaches a child; it moves it out of the way at once.
    std::vector<std::string> env = EnvironmentView::Instance().Snapshot();
    env.push_back(std::string(kGameSpawnFdVariable) + "=0");
    pid_t helper = -1;
    {
        std::vector<char*> argv{const_cast<char*>(helperExe.c_str()), nullptr};
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy at descriptor 0 does not inherit close-on-exec, so it survives the exec while
        // the original pair does not. This has to come before the closefrom below, which closes
        // pair[1] when it is 3 or higher.
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!game.workDir.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, game.workDir.c_str());
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        int rc = posix_spawn(&helper, helperExe.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(pair[1]);
        // posix_spawn returns the error number itself, so rc is used rather than errno.
        if (rc != 0) {
            ::close(pair[0]);
            error = rc;
            return std::nullopt;
        }
    }
    socket_ = pair[0];
    helper_ = helper;

    std::vector<std::string> gameEnv = game.env ? *game.env : EnvironmentView::Instance().Snapshot();
    std::string body;
    // The helper reads the lists back by position: game argv, game environment, folder, watcher
    // argv, watcher environment. Any change of order here must be made in RunGameSpawnHelper too.
    PutStrings(body, game.argv);
    PutStrings(body, gameEnv);
    PutStrings(body, {game.workDir.string()});
    PutStrings(body, watcherArgv);
    PutStrings(body, EnvironmentView::Instance().Snapshot());
    ZeroStrings(gameEnv);
    const bool sent = SendMessage(socket_, body, game.outputFd);
    explicit_bzero(body.data(), body.size());
    std::string reply;
    // A helper that exits early closes its end, which shows up here as a failed receive and is
    // reported as EPIPE.
    if (!sent || !ReceiveMessage(socket_, reply, nullptr) || reply.size() != 8) {
        error = EPIPE;
        return std::nullopt;
    }
    size_t at = 0;
    std::uint32_t pid = 0, err = 0;
    GetU32(reply, at, pid);
    GetU32(reply, at, err);
    // Pid 0 marks a failed game start, and the second number is then the helper's errno value.
    if (pid == 0) {
        error = static_cast<int>(err);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(pid);
}

void WatchedGameStart::ReleaseWatcher() {
    if (socket_ >= 0) SendMessage(socket_, "go", -1);
}

// The helper treats anything but "go" as a refusal, so "no" has the same effect as closing the
// socket, only sooner than the destructor would.
void WatchedGameStart::CancelWatcher() {
    if (socket_ >= 0) SendMessage(socket_, "no", -1);
}

std::optional<std::uint32_t> WatchedGameStart::WaitForRelayedExit(int timeoutMs) {
    if (socket_ < 0) return std::nullopt;
    pollfd p{socket_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    // A timeout leaves the socket open, so the caller can poll again later.
    if (n <= 0) return std::nullopt;
    std::string msg;
    // A closed peer also makes poll report the socket as ready, and the failed receive tells that
    // case from a real exit code.
    if (!ReceiveMessage(socket_, msg, nullptr) || msg.size() != 4) {
        ::close(socket_);
        socket_ = -1;  // the watcher went away without telling
        return std::nullopt;
    }
    size_t at = 0;
    std::uint32_t code = 0;
    GetU32(msg, at, code);
    return code;
}

void RunGameSpawnHelper(int socketFd) {
    // Move the socket off standard input and give the helper a quiet one.
    int sock = ::fcntl(socketFd, F_DUPFD_CLOEXEC, 3);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
        ::dup2(devnull, 0);
        if (devnull != 0) ::close(devnull);
    }
    std::string body;
    int logFd = -1;
    if (sock < 0 || !ReceiveMessage(sock, body, &logFd)) ::_exit(0);
    std::vector<std::string> gameArgv, gameEnv, folder, watcherArgv, watcherEnv;
    size_t at = 0;
    // The && chain fixes the reading order and stops at the first damaged list. An empty game argv
    // is refused because there would be nothing to start.
    bool ok = GetStrings(body, at, gameArgv) && GetStrings(body, at, gameEnv) &&
              GetStrings(body, at, folder) && GetStrings(body, at, watcherArgv) &&
              GetStrings(body, at, watcherEnv) && !gameArgv.empty();
    explicit_bzero(body.data(), body.size());
    if (!ok) ::_exit(0);

    SpawnRequest game;
    game.argv = gameArgv;
    game.env = gameEnv;
    game.workDir = folder.empty() ? std::string() : folder[0];
    game.outputFd = logFd;
    game.newSession = false;  // already in the helper's own session
    int error = 0;
    auto child = SpawnProcess(game, error);
    ZeroStrings(gameEnv);
    ZeroStrings(*game.env);
    if (logFd >= 0) ::close(logFd);
    std::string reply;
    PutU32(reply, child ? static_cast<std::uint32_t>(child->pid) : 0);
    PutU32(reply, static_cast<std::uint32_t>(error));
    SendMessage(sock, reply, -1);
    if (!child) ::_exit(0);
    ReleaseProcess(*child);

    std::string go;
    if (!ReceiveMessage(sock, go, nullptr) || go != "go") {
        // No watcher: the game goes on alone (it is adopted when the helper ends).
        ::_exit(0);
    }
    // Only an argument equal to the whole placeholder is replaced: with pid 4321, "{game-pid}"
    // becomes "4321" but "x{game-pid}" stays as it is.
    for (auto& a : watcherArgv) {
        if (a == kGamePidPlaceholder) a = std::to_string(child->pid);
    }
    ::fcntl(sock, F_SETFD, 0);  // the watcher keeps the socket to relay the exit code
    // The helper variable must go, or a watcher run from the same program would enter helper mode
    // again. An inherited relay variable is dropped so that the one added below is the only one.
    std::erase_if(watcherEnv, [](const std::string& e) {
        return e.rfind(std::string(kGameSpawnFdVariable) + "=", 0) == 0 ||
               e.rfind(std::string(kWatchRelayFdVariable) + "=", 0) == 0;
    });
    watcherEnv.push_back(std::string(kWatchRelayFdVariable) + "=" + std::to_string(sock));
    // These arrays point into the strings of watcherArgv and watcherEnv, so neither list may
    // change between here and the exec.
    std::vector<char*> argv, envp;
    for (auto& s : watcherArgv) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : watcherEnv) envp.push_back(s.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(0);
}

// Does nothing unless the variable holds a plain number from 3 to 65535; 0 to 2 are the standard
// streams and are refused. The descriptor is closed after the send, so this works once per
// process.
void RelayGameExitCode(std::uint32_t exitCode) {
    const char* v = std::getenv(kWatchRelayFdVariable);
    if (!v || !*v) return;
    char* end = nullptr;
    long fd = std::strtol(v, &end, 10);
    if (*end || fd < 3 || fd > 65535) return;
    std::string msg;
    PutU32(msg, exitCode);
    SendMessage(static_cast<int>(fd), msg, -1);
    ::close(static_cast<int>(fd));
}

}  // namespace twplatform
