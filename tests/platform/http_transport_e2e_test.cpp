// The HTTP layer itself against the loopback test server: POST bodies (the crash upload),
// responses, and what is never sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>

#include "platform/http_transport.h"
#include "tests/support/no_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {
using twplatform::HttpHandlers;
using twplatform::HttpRequest;
using twplatform::HttpTransport;

const bool kNoProxy = twtest::UnsetProxyVariables();

struct Reply {
    twplatform::HttpOutcome outcome;
    long status = 0;
    std::string body;
};

Reply Exchange(HttpTransport& t, const HttpRequest& request) {
    Reply r;
    HttpHandlers h;
    h.onStatus = [&](long status) { r.status = status; };
    h.onBody = [&](const char* data, size_t size) { r.body.append(data, size); };
    r.outcome = t.Perform(request, h);
    return r;
}

TEST(HttpTransport, PostAndControlPaths) {
    twtest::TempDir tree;
    twtest::WriteFile(tree / "doc.json", "document");
    twtest::TestServer server(tree.path());
    HttpTransport t;
    ASSERT_EQ(t.Open({.userAgent = "TamblewickLodestar-Launcher/1", .extraCaFile = {}}), 0u);

    // A fault plan set through the control path, and a POST answered from it.
    HttpRequest plan;
    plan.url = server.Url() + "__faults";
    plan.post = true;
    const std::string planText =
        R"({"/api/crash-report": {"body": "{\"id\": \"r-1\"}", "headers": {"Set-Cookie": "a=b"}},
            "/moved": {"status": 302, "headers": {"Location": "/doc.json"}}})";
    plan.body = planText;
    Reply r = Exchange(t, plan);
    ASSERT_EQ(r.outcome.winHttpError, 0u);
    EXPECT_EQ(r.status, 200);

    std::string body("--b\r\n");
    body += std::string(100000, 'z');
    body += std::string("\0\r\n--b--\r\n", 10);
    HttpRequest post;
    post.url = server.Url() + "api/crash-report";
    post.post = true;
    post.body = body;
    post.headers = {"Content-Type: multipart/form-data; boundary=b"};
    r = Exchange(t, post);
    EXPECT_EQ(r.outcome.winHttpError, 0u);
    EXPECT_FALSE(r.outcome.setupFailed);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"id": "r-1"})");

    // The same handle serves a GET next; cookies were not kept, redirects not followed.
    HttpRequest get;
    get.url = server.Url() + "moved";
    r = Exchange(t, get);
    EXPECT_EQ(r.outcome.winHttpError, 0u);
    EXPECT_EQ(r.status, 302);
    get.url = server.Url() + "doc.json";
    r = Exchange(t, get);
    EXPECT_EQ(r.body, "document");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/crash-report");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].Header("content-type"), "multipart/form-data; boundary=b");
    EXPECT_EQ(requests[0].Header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(requests[0].Header("user-agent"), "TamblewickLodestar-Launcher/1");
    EXPECT_FALSE(requests[0].HasHeader("expect"));
    EXPECT_EQ(requests[1].path, "/moved");
    EXPECT_EQ(requests[2].path, "/doc.json");
    for (const auto& req : requests) EXPECT_FALSE(req.HasHeader("cookie")) << req.path;

    // The in-memory log of the control path agrees.
    get.url = server.Url() + "__log";
    r = Exchange(t, get);
    EXPECT_NE(r.body.find("\"/api/crash-report\""), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 3u);  // control paths are not logged
}

TEST(HttpTransport, HandlerExceptionsStopTheTransfer) {
    twtest::TempDir tree;
    twtest::WriteFile(tree / "big", std::string(500000, 'q'));
    twtest::TestServer server(tree.path());
    HttpTransport t;
    ASSERT_EQ(t.Open({.userAgent = "ua", .extraCaFile = {}}), 0u);
    HttpRequest get;
    get.url = server.Url() + "big";
    size_t got = 0;
    HttpHandlers h;
    h.onBody = [&](const char*, size_t size) {
        got += size;
        if (got > 100000) throw std::range_error("enough");
    };
    EXPECT_THROW(t.Perform(get, h), std::range_error);
    EXPECT_LT(got, 500000u);
    h.onBody = nullptr;
    h.onStatus = [](long) { throw std::domain_error("status"); };
    EXPECT_THROW(t.Perform(get, h), std::domain_error);

    // A malformed address is refused before anything is sent.
    HttpRequest bad;
    bad.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/a b";
    twplatform::HttpOutcome o = t.Perform(bad, {});
    EXPECT_TRUE(o.setupFailed);
    EXPECT_EQ(o.winHttpError, twplatform::kWinHttpInvalidUrl);
    EXPECT_EQ(server.CountRequests("/big"), 2);
}

}  // namespace
