// The download client against a real loopback server with injected faults.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "install/download_client.h"
#include "tests/support/no_proxy.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_server.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::DownloadToFile;
using twlauncher::DownloadToMemory;
using twlauncher::UpdateSession;
using Clock = std::chrono::steady_clock;

// Initialised before main runs any test, so proxy settings from the environment are gone before
// the first session is made.
const bool kNoProxy = twtest::UnsetProxyVariables();

// The default value means that nothing was thrown, so comparing text with "" is also a check for
// success.
struct Caught {
    bool thrown = false;
    bool transient = false;
    std::string text;
};

// Runs f and turns its exception into a value. The TransientError handler stands first because
// handlers are tried in order, and the general one would otherwise take transient errors too.
// Exceptions that do not derive from std::exception pass through.
template <typename F>
Caught Catch(F&& f) {
    Caught c;
    try {
        f();
    } catch (const twlauncher::TransientError& e) {
        c = {true, true, e.what()};
    } catch (const std::exception& e) {
        c = {true, false, e.what()};
    }
    return c;
}

// Retry waits: every 100 ms slice is recorded with its time and slept as 1 ms.
std::mutex g_slicesMutex;
// Guarded by g_slicesMutex. The vector is shared by all tests in the process, so the fixture
// empties it before each one.
std::vector<std::pair<Clock::time_point, std::chrono::milliseconds>> g_slices;

void FastSlice(std::chrono::milliseconds slice) {
    {
        std::lock_guard<std::mutex> lock(g_slicesMutex);
        g_slices.emplace_back(Clock::now(), slice);
    }
    // Sleeping outside the lock lets other threads read the slices meanwhile. A full set of
    // retries, 155 slices, takes roughly 155 ms this way instead of 15.5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Repeatable bytes from a linear congruential generator: the same size and seed give the same
// text, so tests can rebuild the expected contents instead of keeping them. A shorter pattern is a
// prefix of a longer one with the same seed, so Pattern(99999) differs from Pattern(100000) in
// length alone.
std::string Pattern(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A port that was free a moment ago (for servers that cannot be told to take port 0).
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 from the initialisation, which asks the kernel to choose a port;
    // getsockname below reads the choice back. A failed bind returns 0, which no client can use as
    // a port.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return 0;
    }
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    // Closing the socket releases the port, so another process may take it before the caller does.
    // Callers that need to listen on it must be ready to try again.
    close(s);
    return ntohs(addr.sin_port);
}

// Tells whether something accepts connections on the loopback port. It cannot tell who is
// listening, so the caller also watches its child process.
bool CanConnect(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

// nginx serving a tree over HTTPS with HTTP/2 and gzip, the way a production update server
// may answer. nginx cannot listen on port 0, so a free port is picked and tried again if taken.
class Nginx {
  public:
    // Makes up to five attempts, each with a new port and a rewritten configuration. It does not
    // throw when all of them fail: pid_ stays -1 and running() returns false, which the test has
    // to check before using port().
    Nginx(const fs::path& work, const fs::path& root, const fs::path& cert, const fs::path& key)
        : work_(work) {
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
            port_ = FreePort();
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before nginx is started to read it. With the daemon and master process
            // off, nginx stays a single process, and pid_ is the server itself: killing it leaves
            // no workers behind.
            std::ofstream(work / "nginx.conf")
                << "daemon off; master_process off; worker_processes 1;\n"
                << "pid " << (work / "nginx.pid").string() << ";\n"
                << "error_log " << (work / "error.log").string() << ";\n"
                << "events { worker_connections 64; }\n"
                << "http {\n"
                << "  log_format t '$request_method $uri $server_protocol $status';\n"
                << "  access_log " << (work / "access.log").string() << " t;\n"
                << "  client_body_temp_path " << (work / "tmp").string() << ";\n"
                << "  proxy_temp_path " << (work / "tmp").string() << ";\n"
                << "  fastcgi_temp_path " << (work / "tmp").string() << ";\n"
                << "  uwsgi_temp_path " << (work / "tmp").string() << ";\n"
                << "  scgi_temp_path " << (work / "tmp").string() << ";\n"
                << "  types { application/json json; }\n"
                << "  default_type application/octet-stream;\n"
                << "  gzip on; gzip_min_length 1; gzip_types application/json;\n"
                << "  server {\n"
                << "    listen 127.0.0.1:" << port_ << " ssl http2;\n"
                << "    ssl_certificate " << cert.string() << ";\n"
                << "    ssl_certificate_key " << key.string() << ";\n"
                << "    root " << root.string() << ";\n"
                << "  }\n"
                << "}\n";
            // The five temp paths in the configuration point to this folder, so the server does
            // not depend on system folders that the test user may not be able to write.
            fs::create_directories(work / "tmp");
            std::string conf = (work / "nginx.conf").string();
            std::string prefix = work.string() + "/";
            std::string errorLog = (work / "error.log").string();
            // execv wants writable char pointers and a closing null. The pointers lead into
            // prefix, errorLog and conf, which stay alive until after the fork. The -e option
            // names the error log that is used before the configuration has been read.
            std::vector<char*> argv = {const_cast<char*>("/usr/sbin/nginx"),
                                       const_cast<char*>("-p"),
                                       prefix.data(),
                                       const_cast<char*>("-e"),
                                       errorLog.data(),
                                       const_cast<char*>("-c"),
                                       conf.data(),
                                       nullptr};
            pid_t pid = fork();
            if (pid == 0) {
                // Has the kernel kill the server if the test process dies without running the
                // destructor, for example after a crash. The setting survives execv.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                execv(argv[0], argv.data());
                // Reached only when execv fails. _exit leaves without running the exit handlers or
                // flushing the stdio buffers copied from the test process.
                _exit(127);
            }
            // Waits up to 200 times 25 ms, about 5 s, for this attempt to answer.
            for (int i = 0; i < 200; ++i) {
                int status = 0;
                // The exit is looked at before the connection: when another process holds the
                // port, nginx ends, and a connection would reach that other process instead.
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // failed, maybe the port
                if (CanConnect(port_)) {
                    pid_ = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (pid_ < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    // waitpid returns only once the process is gone, so it no longer writes to its logs when the
    // work folder is removed after this object.
    ~Nginx() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string ErrorLog() const { return twtest::ReadFile(work_ / "error.log"); }
    // One line per request: method, path, protocol, status.
    std::vector<std::string> AccessLog() const {
        std::vector<std::string> lines;
        std::istringstream in(twtest::ReadFile(work_ / "access.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

  private:
    fs::path work_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// GoogleTest makes a new fixture object for each test, so each one starts with its own empty
// folders. What the tests do share is the recorded slices and the library's sleep hook, which
// SetUp and TearDown reset.
class DownloadClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        twlauncher::SetRetrySleepForTesting(&FastSlice);
        std::lock_guard<std::mutex> lock(g_slicesMutex);
        g_slices.clear();
    }
    // The hook is global to the library. Null brings back the real wait, so a later user of the
    // library is not left with the recording one.
    void TearDown() override { twlauncher::SetRetrySleepForTesting(nullptr); }

    // Returns a copy taken under the lock, so a test can walk it without holding the mutex.
    std::vector<std::pair<Clock::time_point, std::chrono::milliseconds>> Slices() {
        std::lock_guard<std::mutex> lock(g_slicesMutex);
        return g_slices;
    }
    void ClearSlices() {
        std::lock_guard<std::mutex> lock(g_slicesMutex);
        g_slices.clear();
    }

    // The servers publish tree, while downloads and certificates go to scratch, so a download
    // cannot change what is being served.
    twtest::TempDir tree;
    twtest::TempDir scratch;
};

TEST_F(DownloadClientTest, BaseAddressRules) {
    twtest::WriteFile(tree / "channel.json", "{\"build\":\"1\"}");
    twtest::WriteFile(tree / "sub/channel.json", "sub");
    twtest::TestServer server(tree.path());
    const std::string port = std::to_string(server.port());
    const std::string folder = "The update address must be a folder URL ending with '/'.";
    const std::string invalid = "The update address is invalid.";
    const std::string httpsOnly = "Updates are only downloaded over HTTPS.";
    // An empty error with an empty fetched means that the address must open but is not contacted,
    // because nothing in this test answers there.
    struct Case {
        std::string address;
        std::string error;    // "" when the address opens
        std::string fetched;  // body of channel.json when it opens and is fetched
    };
    const Case cases[] = {
        {"", folder, ""},
        {"http://127.0.0.1:" + port, folder, ""},
        {"http://127.0.0.1:" + port + "/?a=/", folder, ""},
        {"http://127.0.0.1:" + port + "/#x/", folder, ""},
        {"https://127.0.0.1/?/", folder, ""},
        {"ftp://127.0.0.1:" + port + "/", httpsOnly, ""},
        {"file:///tmp/", invalid, ""},
        {"http:/127.0.0.1/", invalid, ""},
        {"127.0.0.1/", invalid, ""},
        {"https:///", invalid, ""},
        {"http://127.0.0.1:99999/", invalid, ""},
        {"http://127.0.0.1:0/", invalid, ""},
        {"http://127.0.0.1:/", invalid, ""},
        {"http://127.0.0.1:8x/", invalid, ""},
        {"http://exa mple.test/", invalid, ""},
        {"http://exa%6dple.test/", invalid, ""},
        {"https://" + std::string(256, 'a') + "/", invalid, ""},
        {"https://host.test/" + std::string(2048, 'p') + "/", invalid, ""},
        {"http://127.0.0.1:" + port + "/", "", "{\"build\":\"1\"}"},
        {"http://localhost:" + port + "/", "", "{\"build\":\"1\"}"},
        {"http://LocalHost:" + port + "/", "", "{\"build\":\"1\"}"},
        {"HTTP://127.0.0.1:" + port + "/sub/", "", "sub"},
        {"http://player@127.0.0.1:" + port + "/", "", "{\"build\":\"1\"}"},
        {"http://127.0.0.1/", "", ""},
        {"http://localhost/", "", ""},
        {"https://127.1/", "", ""},
        {"https://update.tamblewick.test:8443/play/desktop/", "", ""},
        {"https://[::1]:8443/", "", ""},
        // Other spellings of a loopback address, and other hosts, never get plain HTTP.
        {"http://127.1:" + port + "/", httpsOnly, ""},
        {"http://0x7f.1:" + port + "/", httpsOnly, ""},
        {"http://0x7f000001:" + port + "/", httpsOnly, ""},
        {"http://2130706433:" + port + "/", httpsOnly, ""},
        {"http://0177.0.0.1:" + port + "/", httpsOnly, ""},
        {"http://127.0.0.01:" + port + "/", httpsOnly, ""},
        {"http://127.0.0.2:" + port + "/", httpsOnly, ""},
        {"http://127.0.0.1.:" + port + "/", httpsOnly, ""},
        {"http://localhost.:" + port + "/", httpsOnly, ""},
        {"http://[::1]:" + port + "/", httpsOnly, ""},
        {"http://[::ffff:127.0.0.1]:" + port + "/", httpsOnly, ""},
        {"http://localhost.tamblewick.test/", httpsOnly, ""},
        {"http://127.0.0.1@example.test/", httpsOnly, ""},
        {"http://example.test/", httpsOnly, ""},
        {"gopher://localhost/", httpsOnly, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A new session for each case, so that IsOpen() reflects this address and not one opened
        // earlier.
        UpdateSession session;
        Caught opened = Catch([&] { twlauncher::OpenUpdateSession(session, c.address); });
        EXPECT_EQ(opened.text, c.error);
        EXPECT_FALSE(opened.transient);
        EXPECT_EQ(session.IsOpen(), c.error.empty());
        if (!c.fetched.empty()) {
            EXPECT_EQ(DownloadToMemory(session, "channel.json", 65536, nullptr), c.fetched);
        }
    }
    // Nothing but the accepted loopback addresses reached the server.
    for (const auto& r : server.Requests()) {
        EXPECT_TRUE(r.path == "/channel.json" || r.path == "/sub/channel.json") << r.path;
    }
    // Five rows have a body to fetch, and each causes one request. A sixth would mean that merely
    // opening an address, or refusing it, had contacted the server.
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(DownloadClientTest, NameRule) {
    const std::string hash(64, 'a');
    twtest::WriteFile(tree / ("files/" + hash), "game file");
    twtest::WriteFile(tree / "manifests/2.4.1-rc1.tsv", "manifest");
    twtest::WriteFile(tree / "lodestar/index.json", "{}");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    EXPECT_EQ(DownloadToMemory(session, "files/" + hash, 100, nullptr), "game file");
    EXPECT_EQ(DownloadToMemory(session, "manifests/2.4.1-rc1.tsv", 100, nullptr), "manifest");
    EXPECT_EQ(DownloadToMemory(session, "lodestar/index.json", 100, nullptr), "{}");
    // Drops the three accepted downloads from the log, so the final count covers the refused names
    // alone.
    server.ClearLog();
    // The last name is built with its length, since a plain literal would end at the NUL and leave
    // the acceptable name "a". "a%2e" checks that a percent sign is refused as it stands and not
    // decoded first.
    for (std::string bad : std::vector<std::string>{"a b", "a?b", "a%2e", "a\\b", "caf\xC3\xA9",
                                                    "a#b", "a:b", "a\nb", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        Caught c = Catch([&] { DownloadToMemory(session, bad, 100, nullptr); });
        EXPECT_EQ(c.text, "The update server listed an unsafe file name.");
        EXPECT_FALSE(c.transient);
        Caught f = Catch([&] { DownloadToFile(session, bad, scratch / "out", 0, nullptr, {}); });
        EXPECT_EQ(f.text, "The update server listed an unsafe file name.");
    }
    // Both download functions must refuse the name before anything is sent.
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(DownloadClientTest, RetriesTransientStatusWithDoublingWaits) {
    twtest::WriteFile(tree / "channel.json", "ok");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());

    // Six tries, then the last error's own text; waits of 5, 10, 20, 40, 80 slices of 100 ms.
    server.SetFaults(R"({"/channel.json": {"status": 503}})");
    // A fault given as an object applies to each request, so all the tries fail. Given as a list,
    // as further down, its entries are used up and the real file follows.
    Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 65536, nullptr); });
    EXPECT_EQ(c.text, "The update server returned HTTP 503 for channel.json.");
    EXPECT_TRUE(c.transient);
    const auto requests = server.RequestsFor("/channel.json");
    ASSERT_EQ(requests.size(), 6u);
    const auto slices = Slices();
    // Six tries have five waits between them: 5 + 10 + 20 + 40 + 80 = 155 slices, which stand for
    // 15.5 s.
    ASSERT_EQ(slices.size(), 155u);
    for (const auto& s : slices) EXPECT_EQ(s.second, std::chrono::milliseconds(100));
    // The slices between two tries: the server and this process share the monotonic clock.
    auto secondsOf = [](Clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    // Counts the slices that fall between two neighbouring requests, which shows where each wait
    // took place and not just their total. Writing k + 1 < size() also avoids an unsigned wrap if
    // the list were empty.
    for (size_t k = 0; k + 1 < requests.size(); ++k) {
        size_t between = 0;
        for (const auto& s : slices) {
            double t = secondsOf(s.first);
            if (t > requests[k].time && t < requests[k + 1].time) ++between;
        }
        // 5u << k gives 5, 10, 20, 40 and 80 for k from 0 to 4.
        EXPECT_EQ(between, 5u << k) << "wait after try " << k + 1;
    }

    // Five faults then success: the sixth try delivers.
    server.SetFaults(R"({"/channel.json": [{"status": 503, "times": 5}]})");
    server.ClearLog();
    EXPECT_EQ(DownloadToMemory(session, "channel.json", 65536, nullptr), "ok");
    EXPECT_EQ(server.CountRequests("/channel.json"), 6);
}

TEST_F(DownloadClientTest, StatusClassification) {
    twtest::WriteFile(tree / "channel.json", "ok");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // These statuses count as passing trouble. The single list entry is spent on the first
    // request, so the retry gets the real file and the log shows exactly two requests.
    for (int status : {408, 425, 429, 500, 502, 503, 504, 520, 521, 522, 523, 524}) {
        SCOPED_TRACE(status);
        server.SetFaults(R"({"/channel.json": [{"status": )" + std::to_string(status) + "}]}");
        server.ClearLog();
        EXPECT_EQ(DownloadToMemory(session, "channel.json", 65536, nullptr), "ok");
        EXPECT_EQ(server.CountRequests("/channel.json"), 2);
    }
    // Anything but 200 is an error, even other success codes such as 204 and 206. Not all 5xx
    // codes are retried either: 501, 505 and 530 fail at once. A second request would find the
    // file and succeed, so a wrong retry shows up as a missing error.
    for (int status : {201, 204, 206, 304, 400, 401, 403, 404, 410, 501, 505, 530}) {
        SCOPED_TRACE(status);
        server.SetFaults(R"({"/channel.json": [{"status": )" + std::to_string(status) + "}]}");
        server.ClearLog();
        Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 65536, nullptr); });
        EXPECT_EQ(c.text, "The update server returned HTTP " + std::to_string(status) +
                              " for channel.json.");
        EXPECT_FALSE(c.transient);
        EXPECT_EQ(server.CountRequests("/channel.json"), 1);
    }
    // A missing file is the server's plain 404, tried exactly once.
    server.ClearFaults();
    server.ClearLog();
    // The retries in the first loop recorded waits, which would hide whether the 404 caused one.
    ClearSlices();
    Caught c = Catch([&] { DownloadToFile(session, "files/none", scratch / "f", 3, nullptr, {}); });
    EXPECT_EQ(c.text, "The update server returned HTTP 404 for files/none.");
    EXPECT_EQ(server.CountRequests("/files/none"), 1);
    EXPECT_TRUE(Slices().empty());
    // The session stays usable after failures.
    EXPECT_EQ(DownloadToMemory(session, "channel.json", 65536, nullptr), "ok");
}

TEST_F(DownloadClientTest, RedirectsAreNotFollowed) {
    twtest::WriteFile(tree / "channel.json", "ok");
    twtest::WriteFile(tree / "elsewhere.json", "moved");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // The targets are the same server, the same server under its other name, HTTPS on the same
    // port, and a foreign host. The first two lead to a file that exists, so following them would
    // deliver "moved" instead of an error.
    const std::string targets[] = {server.Url() + "elsewhere.json",
                                   server.Url("localhost") + "elsewhere.json",
                                   "https://127.0.0.1:" + std::to_string(server.port()) + "/x",
                                   "http://example.test/channel.json"};
    for (int status : {301, 302, 303, 307, 308}) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::to_string(status) + " " + target);
            server.SetFaults(R"({"/channel.json": {"status": )" + std::to_string(status) +
                             R"(, "headers": {"Location": ")" + target + R"("}}})");
            server.ClearLog();
            Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 65536, nullptr); });
            EXPECT_EQ(c.text, "The update server returned HTTP " + std::to_string(status) +
                                  " for channel.json.");
            EXPECT_FALSE(c.transient);
            // Counts requests for all paths, because a followed redirect would appear under
            // elsewhere.json and not under channel.json.
            EXPECT_EQ(server.Requests().size(), 1u);
        }
    }
}

TEST_F(DownloadClientTest, RequestHeaders) {
    twtest::WriteFile(tree / "base/channel.json", "ok");
    twtest::WriteFile(tree / "base/files/abc", "xyz");
    twtest::TestServer server(tree.path());
    // The base folder is part of the session's address, so the names passed below are relative to
    // /base/.
    UpdateSession session(server.Url() + "base/");
    ASSERT_EQ(DownloadToMemory(session, "channel.json", 100, nullptr), "ok");
    DownloadToFile(session, "files/abc", scratch / "abc", 3, nullptr, {});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);

    const auto& meta = requests[0];
    EXPECT_EQ(meta.method, "GET");
    EXPECT_EQ(meta.path, "/base/channel.json");
    EXPECT_EQ(meta.Header("user-agent"), "TamblewickLodestar-Launcher/4");
    // Metadata must come fresh from the server, so caches on the way are told not to answer. The
    // file request below carries neither of these two headers.
    EXPECT_EQ(meta.Header("cache-control"), "no-cache");
    EXPECT_EQ(meta.Header("pragma"), "no-cache");
    EXPECT_NE(meta.Header("accept-encoding").find("gzip"), std::string::npos);
    EXPECT_NE(meta.Header("accept-encoding").find("deflate"), std::string::npos);
    EXPECT_FALSE(meta.HasHeader("accept"));
    EXPECT_FALSE(meta.HasHeader("authorization"));
    EXPECT_FALSE(meta.HasHeader("cookie"));

    const auto& file = requests[1];
    EXPECT_EQ(file.method, "GET");
    EXPECT_EQ(file.path, "/base/files/abc");
    EXPECT_EQ(file.Header("user-agent"), "TamblewickLodestar-Launcher/4");
    EXPECT_FALSE(file.HasHeader("cache-control"));
    EXPECT_FALSE(file.HasHeader("pragma"));
    // A stored file is compared with an exact size and written as it arrives, so the client does
    // not invite the server to compress it.
    EXPECT_FALSE(file.HasHeader("accept-encoding"));
    EXPECT_FALSE(file.HasHeader("accept"));
}

TEST_F(DownloadClientTest, CompressionOnlyForMetadata) {
    // 5,012 bytes, nearly all one letter, so the encoded body is far smaller than the decoded one
    // and the two limits cannot be confused.
    const std::string doc = "{\"build\":\"" + std::string(5000, 'b') + "\"}";
    twtest::WriteFile(tree / "channel.json", doc);
    twtest::WriteFile(tree / "files/abc", doc);
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        server.SetFaults(std::string(R"({"*": {"encoding": ")") + encoding + "\"}}");
        // The limit equals the decoded length, which must still be accepted.
        EXPECT_EQ(DownloadToMemory(session, "channel.json", doc.size(), nullptr), doc);
        // The ceiling is on the decoded body, not on the bytes on the wire.
        Caught c =
            Catch([&] { DownloadToMemory(session, "channel.json", doc.size() - 1, nullptr); });
        // The decoded 5,012 bytes exceed the limit of 5,011 by one, although far fewer bytes
        // crossed the network.
        EXPECT_EQ(c.text, "An update file is larger than expected: channel.json.");
    }
    // A stored file arrives as stored, even when the server encodes it anyway.
    server.SetFaults(R"({"*": {"encoding": "gzip"}})");
    const auto raw = Catch(
        [&] { DownloadToFile(session, "files/abc", scratch / "abc", doc.size(), nullptr, {}); });
    // The gzip bytes are written undecoded and come to fewer than 5,012, so the download ends
    // short of its expected size.
    EXPECT_EQ(raw.text, "An update file is shorter than its manifest entry.");
    const std::string stored = twtest::ReadFile(scratch / "abc");
    // Fatal on purpose: the checks below read the first two bytes.
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x1F);  // the gzip magic, not the document
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0x8B);
}

TEST_F(DownloadClientTest, MemorySizeLimit) {
    twtest::WriteFile(tree / "channel.json", Pattern(70000));
    twtest::WriteFile(tree / "empty.json", "");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // The limit is inclusive: 70,000 bytes fit a limit of 70,000, and the same body fails further
    // down with 69,999.
    EXPECT_EQ(DownloadToMemory(session, "channel.json", 70000, nullptr), Pattern(70000));
    // A body of many pieces arrives whole and in order: into the text reserved at its declared
    // length, and, encoded, past the shorter length of its encoded bytes.
    twtest::WriteFile(tree / "large.json", Pattern(700001));
    EXPECT_EQ(DownloadToMemory(session, "large.json", 700001, nullptr), Pattern(700001));
    // (Half of it does not compress: the reserved text takes the first pieces.)
    const std::string halfRepeated = Pattern(350000) + std::string(350001, 'x');
    twtest::WriteFile(tree / "half.json", halfRepeated);
    server.SetFaults(R"({"*": {"encoding": "gzip"}})");
    EXPECT_EQ(DownloadToMemory(session, "half.json", 700001, nullptr), halfRepeated);
    server.SetFaults("{}");
    // A limit of 0 still accepts an empty body.
    EXPECT_EQ(DownloadToMemory(session, "empty.json", 0, nullptr), "");
    server.ClearLog();
    Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 69999, nullptr); });
    EXPECT_EQ(c.text, "An update file is larger than expected: channel.json.");
    EXPECT_FALSE(c.transient);
    EXPECT_EQ(server.CountRequests("/channel.json"), 1);
    // A body that never ends fails at the ceiling, once.
    server.SetFaults(R"({"/channel.json": {"endless": true}})");
    server.ClearLog();
    // An endless body has no length to check in advance, so the limit has to be applied while the
    // bytes arrive. One request shows that going over it is not treated as a passing fault.
    c = Catch([&] { DownloadToMemory(session, "channel.json", 65536, nullptr); });
    EXPECT_EQ(c.text, "An update file is larger than expected: channel.json.");
    EXPECT_EQ(server.CountRequests("/channel.json"), 1);
}

TEST_F(DownloadClientTest, FileSizesAreExact) {
    twtest::WriteFile(tree / "files/exact", Pattern(100000));
    twtest::WriteFile(tree / "files/empty", "");
    twtest::WriteFile(tree / "files/shorter", Pattern(99999));
    twtest::WriteFile(tree / "files/longer", Pattern(100001));
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    const fs::path target = scratch / "target.part";

    // Existing contents must be replaced and not appended to, or the comparison below would fail.
    twtest::WriteFile(target, "old contents that are longer than nothing");
    std::uint64_t reported = 0;
    DownloadToFile(session, "files/exact", target, 100000, nullptr,
                   [&](std::uint64_t n) { reported += n; });
    EXPECT_EQ(twtest::ReadFile(target), Pattern(100000));
    // The callback receives the bytes added since its last call, not a running total, so the sum
    // must equal the file size.
    EXPECT_EQ(reported, 100000u);

    // The target still holds 100,000 bytes from the download above, so a size of 0 proves that the
    // file is emptied even when no data arrives.
    DownloadToFile(session, "files/empty", target, 0, nullptr, {});
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);

    struct Case {
        std::string name;
        std::string fault;
        std::uint64_t expected;
        std::string text;
    };
    // Sizes are checked one byte to either side: 99,999 and 100,001 bytes against an expected
    // 100,000. The endless body must fail as too large, since waiting for its end would never
    // finish.
    const Case cases[] = {
        {"files/shorter", "", 100000, "An update file is shorter than its manifest entry."},
        {"files/longer", "", 100000, "An update file is larger than its manifest entry."},
        {"files/exact", "", 99999, "An update file is larger than its manifest entry."},
        {"files/exact", R"({"endless": true})", 100000,
         "An update file is larger than its manifest entry."},
        {"files/empty", "", 1, "An update file is shorter than its manifest entry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.fault);
        // Builds the fault table for this one path, for example {"/files/exact": {"endless":
        // true}}; "{}" removes the faults of the case before.
        server.SetFaults(c.fault.empty() ? "{}" : "{\"/" + c.name + "\": " + c.fault + "}");
        server.ClearLog();
        Caught caught =
            Catch([&] { DownloadToFile(session, c.name, target, c.expected, nullptr, {}); });
        EXPECT_EQ(caught.text, c.text);
        EXPECT_FALSE(caught.transient);
        // A wrong size is final: asking again would bring the same file, so there is just one
        // request.
        EXPECT_EQ(server.CountRequests("/" + c.name), 1);
        EXPECT_TRUE(fs::exists(target));  // the partial file is the caller's to remove
    }
}

TEST_F(DownloadClientTest, BrokenBodiesAreRetried) {
    twtest::WriteFile(tree / "files/big", Pattern(100000));
    twtest::WriteFile(tree / "channel.json", Pattern(50000, 7));
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    const std::string interrupted = "The update download was interrupted (WinHTTP error 12030).";
    struct Case {
        std::string fault;
        std::string text;  // what a fault on every try ends with
        // libcurl itself asks again, once, when a reused connection closes without a reply.
        bool exactRequests;
    };
    const Case cases[] = {
        {R"({"short": 1000})", interrupted, true},  // declared length, fewer bytes, clean close
        {R"({"cut": 20000})", interrupted, true},   // connection reset inside the body
        {R"({"short": 0})", interrupted, true},
        {R"({"hangup": true})", "Could not reach the update server (WinHTTP error 12152).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Once: the second try succeeds and leaves exactly the file.
        server.SetFaults(R"({"/files/big": [)" + c.fault + R"(], "/channel.json": [)" + c.fault +
                         "]}");
        server.ClearLog();
        ClearSlices();
        DownloadToFile(session, "files/big", scratch / "big", 100000, nullptr, {});
        // The first try may have left up to 20,000 bytes behind. An exact match shows that the
        // second try did not add its bytes after them.
        EXPECT_EQ(twtest::ReadFile(scratch / "big"), Pattern(100000));
        EXPECT_EQ(DownloadToMemory(session, "channel.json", 65536, nullptr), Pattern(50000, 7));
        // For the hangup, libcurl's own second request can use up the single fault, and then the
        // client never sees a failure or waits. The counts are therefore exact for the other
        // faults alone.
        if (c.exactRequests) {
            // Two fetches with one wait of five slices each.
            EXPECT_EQ(Slices().size(), 10u);  // one 500 ms wait for each fetch
            EXPECT_EQ(server.CountRequests("/files/big"), 2);
            EXPECT_EQ(server.CountRequests("/channel.json"), 2);
        }

        // Always: six tries and the fault's own text.
        server.SetFaults(R"({"/files/big": )" + c.fault + "}");
        server.ClearLog();
        ClearSlices();
        Caught caught = Catch(
            [&] { DownloadToFile(session, "files/big", scratch / "big", 100000, nullptr, {}); });
        EXPECT_EQ(caught.text, c.text);
        EXPECT_TRUE(caught.transient);
        // Holds for the hangup too: libcurl's extra requests happen inside one try and add no
        // waits, so six tries still mean 155 slices.
        EXPECT_EQ(Slices().size(), 155u);
        if (c.exactRequests) {
            EXPECT_EQ(server.CountRequests("/files/big"), 6);
        }
        // The lower bound is what can be said of the hangup, where libcurl may add requests of its
        // own.
        EXPECT_GE(server.CountRequests("/files/big"), 6);
    }
}

TEST_F(DownloadClientTest, ProgressNeverRepeatsAcrossRetries) {
    twtest::WriteFile(tree / "files/big", Pattern(100000));
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // Declared 100,000 bytes, sent 40,000, closed: a transient fault after 40,000 bytes.
    server.SetFaults(R"({"/files/big": [{"short": 40000}]})");
    std::vector<std::uint64_t> reports;
    std::vector<size_t> triesAt;  // number of reports before each retry wait
    DownloadToFile(session, "files/big", scratch / "big", 100000, nullptr, [&](std::uint64_t n) {
        // Slices appear only when the client waits to retry, so the first report after a wait
        // records how many reports came before it. One wait has five slices, so later reports may
        // add entries as well; the test uses triesAt[0] alone.
        if (triesAt.size() < Slices().size()) triesAt.push_back(reports.size());
        reports.push_back(n);
    });
    EXPECT_EQ(server.CountRequests("/files/big"), 2);
    EXPECT_EQ(twtest::ReadFile(scratch / "big"), Pattern(100000));
    ASSERT_FALSE(triesAt.empty());
    std::uint64_t first = 0, second = 0;
    // Sums the reports before the wait into first and those after it into second.
    for (size_t i = 0; i < reports.size(); ++i) (i < triesAt[0] ? first : second) += reports[i];
    EXPECT_EQ(first, 40000u);
    // The second try receives all 100,000 bytes again but reports only those past the 40,000
    // already counted. The total stays at 100,000 and a progress display cannot run over its end.
    EXPECT_EQ(second, 60000u);
    for (auto n : reports) EXPECT_GT(n, 0u);
}

TEST_F(DownloadClientTest, Cancellation) {
    twtest::WriteFile(tree / "channel.json", "ok");
    twtest::WriteFile(tree / "files/big", Pattern(400000));
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // Atomic because the client reads it while other threads, or the progress callback, set it.
    std::atomic<bool> cancel{true};

    // Raised before the body: the request is made, nothing is read.
    Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 100, &cancel); });
    EXPECT_EQ(c.text, "Update cancelled.");
    EXPECT_FALSE(c.transient);

    // A transient error that meets a raised flag passes with its own text and no wait.
    server.SetFaults(R"({"/channel.json": {"status": 503}})");
    server.ClearLog();
    c = Catch([&] { DownloadToMemory(session, "channel.json", 100, &cancel); });
    // The flag has been raised since the start, yet the caller sees the server's error, because
    // the status is judged before a body is read and the retry is given up before its first slice.
    EXPECT_EQ(c.text, "The update server returned HTTP 503 for channel.json.");
    EXPECT_EQ(server.CountRequests("/channel.json"), 1);
    EXPECT_TRUE(Slices().empty());

    // Raised early in the 2 s wait after the third try (real 100 ms slices): the wait ends
    // at the next slice, long before the wait would.
    twlauncher::SetRetrySleepForTesting(nullptr);
    cancel = false;
    server.ClearLog();
    // Not atomic: the raising thread writes it and this thread reads it only after join(), which
    // orders the two.
    Clock::time_point raisedAt;
    std::thread raiser([&] {
        // The third request comes after waits of 0.5 s and 1 s. The client then starts its 2 s
        // wait, and the extra 200 ms place the flag inside it.
        while (server.CountRequests("/channel.json") < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        raisedAt = Clock::now();
        cancel = true;
    });
    c = Catch([&] { DownloadToMemory(session, "channel.json", 100, &cancel); });
    const auto endedAt = Clock::now();
    raiser.join();
    EXPECT_EQ(c.text, "Update cancelled.");
    // No fourth request: the flag ends the wait and does not merely shorten it.
    EXPECT_EQ(server.CountRequests("/channel.json"), 3);
    // About 1.8 s of the wait were left when the flag was raised. A limit of 1 s separates leaving
    // at the next 100 ms slice from sleeping to the end, with room for a slow machine.
    EXPECT_LT(endedAt - raisedAt, std::chrono::milliseconds(1000));

    // Raised during a slow download: it ends before the rest arrives, not retried.
    cancel = false;
    server.SetFaults(R"({"/files/big": {"rate": 100000}})");
    server.ClearLog();
    std::uint64_t got = 0;
    c = Catch([&] {
        DownloadToFile(session, "files/big", scratch / "big", 400000, &cancel,
                       [&](std::uint64_t n) {
                           got += n;
                           // Raised from inside the progress callback, so the client must look at
                           // the flag again after a callback returns and not just before the
                           // transfer starts.
                           if (got >= 20000) cancel = true;
                       });
    });
    EXPECT_EQ(c.text, "Update cancelled.");
    // Shows that the download stopped partway; a client that looked at the flag only at the end
    // would have reported all 400,000 bytes.
    EXPECT_LT(got, 400000u);
    EXPECT_EQ(server.CountRequests("/files/big"), 1);

    // Raised while the body stalls: noticed without waiting for more data.
    cancel = false;
    server.SetFaults(R"({"/files/big": {"stall": 30, "stall_after": 1000}})");
    server.ClearLog();
    std::thread stallRaiser([&] {
        // Gives the transfer time to receive its first 1,000 bytes and run into the stall before
        // the flag goes up.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        raisedAt = Clock::now();
        cancel = true;
    });
    c = Catch([&] { DownloadToFile(session, "files/big", scratch / "big", 400000, &cancel, {}); });
    const auto stallEndedAt = Clock::now();
    stallRaiser.join();
    EXPECT_EQ(c.text, "Update cancelled.");
    // The client must look at the flag even while no bytes arrive, since no progress callback runs
    // during a stall.
    EXPECT_LT(stallEndedAt - raisedAt, std::chrono::seconds(3));
    EXPECT_EQ(server.CountRequests("/files/big"), 1);
}

TEST_F(DownloadClientTest, CallbackExceptionsPassThrough) {
    twtest::WriteFile(tree / "files/big", Pattern(200000));
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // Written out instead of using Catch, which would accept any std::exception. The caller must
    // get back the very type its callback threw.
    try {
        DownloadToFile(session, "files/big", scratch / "big", 200000, nullptr,
                       [](std::uint64_t) { throw std::logic_error("progress refused"); });
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "progress refused");
    }
    // The caller's own exception is not a network fault, so it must not start a retry.
    EXPECT_EQ(server.CountRequests("/files/big"), 1);
    // The session keeps working after an aborted transfer.
    DownloadToFile(session, "files/big", scratch / "big", 200000, nullptr, {});
    EXPECT_EQ(twtest::ReadFile(scratch / "big"), Pattern(200000));
}

TEST_F(DownloadClientTest, TargetFileErrors) {
    twtest::WriteFile(tree / "files/abc", "abc");
    twtest::WriteFile(scratch / "victim", "keep me");
    // The link leads to an existing file, so a client that followed it would overwrite that file
    // with the download.
    fs::create_symlink(scratch / "victim", scratch / "link");
    twtest::TestServer server(tree.path());
    UpdateSession session(server.Url());
    // The first target's parent folders do not exist, and the client must not create them. The
    // second is the link itself, which must be refused and not written through.
    for (const fs::path& target : {scratch / "missing/folder/abc", scratch / "link"}) {
        SCOPED_TRACE(target);
        Caught c = Catch([&] { DownloadToFile(session, "files/abc", target, 3, nullptr, {}); });
        EXPECT_EQ(c.text, "Cannot write a downloaded update file.");
        EXPECT_FALSE(c.transient);
    }
    EXPECT_EQ(twtest::ReadFile(scratch / "victim"), "keep me");
    // The target is opened before the server is asked, so an unwritable target costs no request.
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(DownloadClientTest, UnreachableServerIsTransient) {
    // A port that was just free: nothing listens there.
    UpdateSession session("http://127.0.0.1:" + std::to_string(FreePort()) + "/");
    Caught c = Catch([&] { DownloadToMemory(session, "channel.json", 100, nullptr); });
    EXPECT_EQ(c.text, "Could not reach the update server (WinHTTP error 12029).");
    EXPECT_TRUE(c.transient);
    // No server is there to count the tries, so the waits stand in for them: 155 slices mean five
    // waits and therefore six tries.
    EXPECT_EQ(Slices().size(), 155u);
}

// HTTPS with a CA made for this test; verification of peer and host name stays on.
TEST_F(DownloadClientTest, HttpsWithTestCa) {
    const fs::path dir = scratch.path();
    // A fatal assertion inside a helper leaves only the helper. This wrapper also ends the test,
    // which could not go on without the certificates.
    ASSERT_NO_FATAL_FAILURE(twtest::MakeTestCertificates(dir));
    twtest::WriteFile(tree / "channel.json", "secure");
    twtest::WriteFile(tree / "files/abc", Pattern(70000));
    twtest::TestServerOptions serverOptions;
    serverOptions.root = tree.path();
    serverOptions.tlsCert = dir / "server.pem";
    serverOptions.tlsKey = dir / "server.key";
    twtest::TestServer server(serverOptions);
    twlauncher::UpdateSessionOptions trustTestCa;
    trustTestCa.extraCaFile = dir / "ca.pem";

    UpdateSession session(server.Url("localhost"), trustTestCa);
    EXPECT_TRUE(session.https);
    EXPECT_EQ(DownloadToMemory(session, "channel.json", 100, nullptr), "secure");
    DownloadToFile(session, "files/abc", scratch / "abc", 70000, nullptr, {});
    EXPECT_EQ(twtest::ReadFile(scratch / "abc"), Pattern(70000));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].Header("user-agent"), "TamblewickLodestar-Launcher/4");

    // An unknown CA, and a name the certificate does not hold, fail once without a retry.
    server.ClearLog();
    struct Case {
        std::string address;
        twlauncher::UpdateSessionOptions options;
    };
    // Each case breaks one condition alone: the first has a matching name but does not know the
    // test CA, the second trusts the CA but uses a name the certificate lacks.
    const Case refused[] = {
        {server.Url("localhost"), {}},
        {server.Url("127.0.0.1"), trustTestCa},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.address);
        UpdateSession s(c.address, c.options);
        Caught caught = Catch([&] { DownloadToMemory(s, "channel.json", 100, nullptr); });
        EXPECT_EQ(caught.text, "Could not reach the update server (WinHTTP error 12175).");
        // Another try would meet the same certificate, so unlike a refused connection this failure
        // is not transient.
        EXPECT_FALSE(caught.transient);
    }
    // Verification fails during the handshake, before a request is sent, so the server has nothing
    // to log.
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_TRUE(Slices().empty());
}

// Against a server that offers HTTP/2 and compresses JSON itself.
TEST_F(DownloadClientTest, Http2WithNginx) {
    const fs::path dir = scratch.path();
    ASSERT_NO_FATAL_FAILURE(twtest::MakeTestCertificates(dir));
    const std::string doc = "{\"build\":\"" + std::string(20000, 'n') + "\"}";
    twtest::WriteFile(tree / "play/channel.json", doc);
    twtest::WriteFile(tree / "play/files/abc", Pattern(300000));
    // Declared before nginx, so it is destroyed after it: the folder with the configuration and
    // logs outlives the server that uses it.
    twtest::TempDir work;
    Nginx nginx(work.path(), tree.path(), dir / "server.pem", dir / "server.key");
    // Stops here if no attempt succeeded and prints nginx's own error log, which usually names the
    // cause.
    ASSERT_TRUE(nginx.running()) << nginx.ErrorLog();

    twlauncher::UpdateSessionOptions trustTestCa;
    trustTestCa.extraCaFile = dir / "ca.pem";
    UpdateSession session("https://localhost:" + std::to_string(nginx.port()) + "/play/",
                          trustTestCa);
    // The document is 20,012 bytes once decoded, and the limit is exactly that, although nginx may
    // send it compressed.
    EXPECT_EQ(DownloadToMemory(session, "channel.json", doc.size(), nullptr), doc);
    std::uint64_t reported = 0;
    DownloadToFile(session, "files/abc", scratch / "abc", 300000, nullptr,
                   [&](std::uint64_t n) { reported += n; });
    EXPECT_EQ(twtest::ReadFile(scratch / "abc"), Pattern(300000));
    EXPECT_EQ(reported, 300000u);
    Caught c = Catch([&] { DownloadToMemory(session, "missing.json", 100, nullptr); });
    EXPECT_EQ(c.text, "The update server returned HTTP 404 for missing.json.");
    // nginx logs a request after it has answered it.
    for (int i = 0; i < 250 && nginx.AccessLog().size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The protocol column proves that HTTP/2 was really negotiated and that the client did not
    // fall back to HTTP/1.1. The exact list also shows that the 404 was asked for once.
    EXPECT_EQ(nginx.AccessLog(), (std::vector<std::string>{"GET /play/channel.json HTTP/2.0 200",
                                                           "GET /play/files/abc HTTP/2.0 200",
                                                           "GET /play/missing.json HTTP/2.0 404"}));
}

}  // namespace
