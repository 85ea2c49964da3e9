// A real loopback HTTP(S) server for tests: runs tools/test_server.py on 127.0.0.1 with a
// port the kernel picks, serves a folder tree, injects faults on chosen paths and records
// every request. The server is ended when the object dies.
//
//   twtest::TempDir tree;                              // build the update tree in it
//   twtest::WriteFile(tree / "channel.json", "...");
//   twtest::TestServer server(tree.path());
//   std::string base = server.Url();                   // "http://127.0.0.1:PORT/"
//   server.SetFaults(R"({"/channel.json": [{"status": 503, "times": 2}]})");
//   ... fetch ...
//   EXPECT_EQ(server.CountRequests("/channel.json"), 3);
//   EXPECT_EQ(server.RequestsFor("/channel.json")[0].Header("pragma"), "no-cache");
//
// Fault plan (JSON object; see tools/test_server.py for the whole list): request path
// (without query) or "*" -> a list of steps used one per request (later requests are
// served normally), or {"steps": [...], "then": step}, or one step for every request.
// Step keys: "status", "times", "body", "headers", "encoding" ("gzip"/"deflate"),
// "short" (declared length, fewer bytes, clean close), "cut" (bytes, then a reset),
// "endless", "delay" (s), "rate" (bytes/s), "stall" (s, after "stall_after" bytes),
// "hangup" (close without a reply).
// Setting a plan restarts the per-path counts. Files are read at request time, so a test
// may change the tree while the server runs.
//
// HTTPS: pass a certificate chain and key (e.g. made with the openssl command in the test)
// and connect with the name the certificate holds, usually Url("localhost").
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

class TempDir;

// One part of a multipart/form-data POST as the server took it apart.
struct FormPart {
    std::string name, filename, type, content;
};

// One request as the server saw it, before it answered.
struct LoggedRequest {
    int seq = 0;         // 1, 2, ... in arrival order
    double time = 0;     // arrival: seconds of CLOCK_MONOTONIC, as std::chrono::steady_clock counts
    std::string method;  // "GET", "POST"
    std::string path;    // as requested, query included
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;                            // POST body
    std::vector<FormPart> parts;                 // a well-formed multipart POST's parts
    std::string multipartError;                  // why a multipart POST is not well formed

    // The header's value, "" when absent (name in lower case).
    std::string Header(const std::string& lowerName) const;
    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
};

struct TestServerOptions {
    std::filesystem::path root;     // folder tree served at "/"
    std::filesystem::path tlsCert;  // PEM chain; with tlsKey the server speaks HTTPS only
    std::filesystem::path tlsKey;
    bool site = false;  // also answer as the game's site (tools/test_server.py --site)
};

class TestServer {
  public:
    // Starts the server and waits until it listens; throws std::runtime_error on failure.
    explicit TestServer(const std::filesystem::path& root);
    explicit TestServer(const TestServerOptions& options);
    ~TestServer();  // stops the server (SIGTERM, then SIGKILL) and reaps it
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    bool tls() const { return tls_; }
    const std::filesystem::path& root() const { return root_; }

    // The server's base folder address, "http://HOST:PORT/" (https for a TLS server).
    std::string Url(std::string_view host = "127.0.0.1") const;

    // Replaces the fault plan (JSON text as described above); "{}" or ClearFaults() for none.
    void SetFaults(std::string_view planJson);
    void ClearFaults() { SetFaults("{}"); }

    // Every request so far (since the last ClearLog), in arrival order.
    std::vector<LoggedRequest> Requests() const;
    // The requests whose path (query included) is exactly path.
    std::vector<LoggedRequest> RequestsFor(std::string_view path) const;
    int CountRequests(std::string_view path) const;
    // Forgets the requests logged so far.
    void ClearLog();

  private:
    void Start(const TestServerOptions& options);
    void Stop();

    std::unique_ptr<TempDir> work_;  // port file, fault plan, log, server stderr
    std::filesystem::path root_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
    int generation_ = 0;
};

}  // namespace twtest
