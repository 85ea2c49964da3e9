// The crash upload against a real loopback receiver (tools/test_server.py), which takes the
// multipart form apart strictly and answers planned replies.
#include <gtest/gtest.h>

#include <regex>

#include "crash/crash_report.h"
#include "tests/support/no_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_server.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::ReportFile;
using twlauncher::UploadCrashReport;

// Initialized before main runs, so the proxy variables are gone before the first upload and
// requests go straight to the loopback server. The value itself is of no interest.
const bool kNoProxy = twtest::UnsetProxyVariables();

// The minidump bytes hold zeros and a line break followed by two dashes, which resembles the start
// of a delimiter; the receiver must still get all 12 bytes back. The explicit length keeps the
// zeros from ending the string.
const std::vector<ReportFile> kReport = {
    {"report.txt", "launcher B312\nwhy exit code; \n"},
    {"crash.txt", "access violation\r\nat 0x0\n"},
    {"crash.dmp", std::string("MDMP\0\0\r\n--\r\n", 12)},
};

// Plans the server's reply for the report path, then uploads kReport and folds both outcomes into
// one string. The id prefix tells a returned id from an error text, even when the id is empty.
std::string Upload(twtest::TestServer& server, const std::string& plannedStep,
                   const twlauncher::UploadOptions& options = {}) {
    server.SetFaults(R"({"/api/crash-report": )" + plannedStep + "}");
    try {
        return "id:" + UploadCrashReport(server.Url() + "api/crash-report", kReport, options);
    } catch (const twlauncher::UploadError& e) {
        return e.what();
    }
}

class CrashUploadTest : public ::testing::Test {
  protected:
    // Declared before server_, which is constructed with its path and has to be destroyed first.
    twtest::TempDir root_;
    twtest::TestServer server_{root_.path()};
};

TEST_F(CrashUploadTest, TheExactFormReachesTheReceiver) {
    EXPECT_EQ(Upload(server_, R"({"body": "{\"ok\":true,\"id\":\"r-2026/12_x\"}"})"),
              "id:r-2026/12_x");
    const auto requests = server_.RequestsFor("/api/crash-report");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("user-agent"), "TamblewickLodestar-Launcher/1");
    EXPECT_FALSE(r.HasHeader("cookie"));
    EXPECT_FALSE(r.HasHeader("authorization"));
    // A named copy is needed because the match results hold iterators into this string and are
    // read again further down.
    const std::string type = r.Header("content-type");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        type, m, std::regex("multipart/form-data; boundary=(TamblewickCrash[0-9a-f]{24})")))
        << type;
    // Rebuilding the body with the captured boundary compares the sent bytes exactly, although the
    // boundary differs with each upload.
    EXPECT_EQ(r.body, twlauncher::BuildMultipartBody(kReport, m[1].str()));
    EXPECT_EQ(r.Header("content-length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.multipartError, "");
    ASSERT_EQ(r.parts.size(), kReport.size());
    for (size_t i = 0; i < kReport.size(); ++i) {
        EXPECT_EQ(r.parts[i].name, "file");
        EXPECT_EQ(r.parts[i].filename, kReport[i].name);
        EXPECT_EQ(r.parts[i].type, "application/octet-stream");
        EXPECT_EQ(r.parts[i].content, kReport[i].content);
    }
    // A new boundary for every report.
    Upload(server_, R"({"body": "{\"id\":\"b\"}"})");
    EXPECT_NE(server_.RequestsFor("/api/crash-report")[1].Header("content-type"), type);
}

// The id may be empty or made of letters, digits, dash, underscore and slash; a space or a dot
// makes it bad. The status is judged first, so 201 is an error even with a usable id, and a
// redirect is reported rather than followed.
TEST_F(CrashUploadTest, EveryReplyRule) {
    const std::string late = std::string(5000, ' ') + R"({"id":"late"})";
    const struct {
        std::string step;
        const char* result;
    } cases[] = {
        {R"({"body": "{\"id\":\"A-z_0/9\"}"})", "id:A-z_0/9"},
        {R"({"body": "{\"id\":\"\"}"})", "id:"},
        // The next quoted text after the colon, wherever it stands.
        {R"({"body": "{\"id\": 17, \"next\": \"abc\"}"})", "id:next"},
        {R"({"body": "{\"id\": 17}"})", "the report server gave no report id"},
        {R"({"body": "{}"})", "the report server gave no report id"},
        {R"({"body": "{\"ok\":true}"})", "the report server gave no report id"},
        {R"({"body": "{\"id\":\"a b\"}"})", "bad report id"},
        {R"({"body": "{\"id\":\"a.b\"}"})", "bad report id"},
        {R"({"status": 201, "body": "{\"id\":\"x\"}"})", "the report server answered 201"},
        {R"({"status": 500})", "the report server answered 500"},
        {R"({"status": 302, "headers": {"Location": "/elsewhere"}})",
         "the report server answered 302"},
        {R"({"body": ")" + late + R"("})", "the report server gave no report id"},
    };
    for (const auto& c : cases) EXPECT_EQ(Upload(server_, c.step), c.result) << c.step;
}

// Two different failures must stay distinguishable: a server that takes the request and hangs up
// gives 12152, a port where nobody listens gives 12029.
TEST_F(CrashUploadTest, TransportFailuresNameTheWinHttpError) {
    EXPECT_EQ(Upload(server_, R"({"hangup": true})"),
              "the report could not be sent (WinHTTP error 12152)");
    // Nothing listens any more.
    std::string gone;
    {
        twtest::TempDir other;
        // Held by pointer so that it can be shut down while its address, port included, is kept
        // for the upload. If that upload succeeded, gone would stay empty and the comparison would
        // fail.
        auto server = std::make_unique<twtest::TestServer>(other.path());
        const std::string url = server->Url() + "api/crash-report";
        server.reset();
        try {
            UploadCrashReport(url, kReport);
        } catch (const twlauncher::UploadError& e) {
            gone = e.what();
        }
    }
    EXPECT_EQ(gone, "the report could not be sent (WinHTTP error 12029)");
}

TEST(CrashUploadHttps, OnlyWithTheTrustedCaAndTheCertificatesName) {
    twtest::TempDir dir, root;
    // A fatal assertion inside the helper only leaves the helper, so this wrapper is what stops
    // the test when the certificates could not be made.
    ASSERT_NO_FATAL_FAILURE(twtest::MakeTestCertificates(dir.path()));
    twtest::TestServerOptions o;
    o.root = root.path();
    o.tlsCert = dir / "server.pem";
    o.tlsKey = dir / "server.key";
    twtest::TestServer server(o);
    server.SetFaults(R"({"/api/crash-report": {"body": "{\"id\":\"tls-1\"}"}})");
    const twlauncher::UploadOptions trust{dir / "ca.pem"};
    EXPECT_EQ(UploadCrashReport(server.Url("localhost") + "api/crash-report", kReport, trust),
              "tls-1");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].parts.size(), 3u);
    // Each case breaks one condition of the upload that worked: the first leaves out the test CA,
    // the second keeps it but uses a host name the certificate does not cover.
    const struct {
        std::string url;
        twlauncher::UploadOptions options;
    } refused[] = {
        {server.Url("localhost") + "api/crash-report", {}},
        {server.Url("127.0.0.1") + "api/crash-report", trust},
    };
    for (const auto& c : refused) {
        try {
            UploadCrashReport(c.url, kReport, c.options);
            ADD_FAILURE() << c.url;
        } catch (const twlauncher::UploadError& e) {
            EXPECT_STREQ(e.what(), "the report could not be sent (WinHTTP error 12175)") << c.url;
        }
    }
    // Still one: the refused connections must end before any report data reaches the server as a
    // request.
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
