#include "platform/http_transport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {
using twplatform::HttpAddressParts;

TEST(SplitHttpAddress, KeepsTheAddressAsWritten) {
    struct Case {
        const char* address;
        bool ok;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
    };
    const Case cases[] = {
        {"https://Update.Example:8443/play/desktop/", true, "https", "Update.Example", "8443",
         "/play/desktop/"},
        {"HTTP://127.1/a%2Fb/", true, "http", "127.1", "", "/a%2Fb/"},
        {"http://0x7f.1/", true, "http", "0x7f.1", "", "/"},
        {"http://user:secret@localhost:80/x", true, "http", "localhost", "80", "/x"},
        {"http://127.0.0.1@example.test/", true, "http", "example.test", "", "/"},
        {"https://[::1]:443/", true, "https", "[::1]", "443", "/"},
        {"https://host.test", true, "https", "host.test", "", ""},
        {"https://host.test/a/../b/?q=1", true, "https", "host.test", "", "/a/../b/?q=1"},
        {"ftp://files.test/", true, "ftp", "files.test", "", "/"},
        {"://host/", false, "", "", "", ""},
        {"1http://host/", false, "", "", "", ""},
        {"http:/host/", false, "", "", "", ""},
        {"http:///", false, "", "", "", ""},
        {"http://:80/", false, "", "", "", ""},
        {"http://host:/", false, "", "", "", ""},
        {"http://host:0/", false, "", "", "", ""},
        {"http://host:65536/", false, "", "", "", ""},
        {"http://host:123456/", false, "", "", "", ""},
        {"http://host:-1/", false, "", "", "", ""},
        {"http://ho st/", false, "", "", "", ""},
        {"http://ho%73t/", false, "", "", "", ""},
        {"http://host\\@other/", false, "", "", "", ""},
        {"http://[::1/", false, "", "", "", ""},
        {"http://[::1]x/", false, "", "", "", ""},
        {"http://[g::1]/", false, "", "", "", ""},
        {"http://[]/", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HttpAddressParts parts;
        ASSERT_EQ(twplatform::SplitHttpAddress(c.address, parts), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
    HttpAddressParts parts;
    EXPECT_TRUE(twplatform::SplitHttpAddress("https://" + std::string(255, 'h') + "/", parts));
    EXPECT_FALSE(twplatform::SplitHttpAddress("https://" + std::string(256, 'h') + "/", parts));
    ASSERT_TRUE(twplatform::SplitHttpAddress("HTTPS://Host:8443/p/", parts));
    EXPECT_EQ(parts.Origin(), "https://Host:8443");
}

TEST(IsLoopbackHostAsWritten, OnlyTheTwoPlainSpellings) {
    for (const char* host : {"127.0.0.1", "localhost", "LOCALHOST", "LocalHost"}) {
        EXPECT_TRUE(twplatform::IsLoopbackHostAsWritten(host)) << host;
    }
    for (const char* host : {"127.1", "0x7f.1", "0x7f000001", "2130706433", "0177.0.0.1",
                             "127.0.0.01", "127.0.0.2", "127.0.0.1.", "localhost.", "[::1]",
                             "[::ffff:127.0.0.1]", "localhost.test", "", "127.0.0.1:80"}) {
        EXPECT_FALSE(twplatform::IsLoopbackHostAsWritten(host)) << host;
    }
}

TEST(WinHttpErrorFromCurl, MapsFaultClasses) {
    struct Case {
        CURLcode code;
        std::uint32_t winHttp;
    };
    const Case cases[] = {
        {CURLE_OK, 0},
        {CURLE_OPERATION_TIMEDOUT, 12002},
        {CURLE_COULDNT_RESOLVE_HOST, 12007},
        {CURLE_COULDNT_CONNECT, 12029},
        {CURLE_RECV_ERROR, 12030},
        {CURLE_SEND_ERROR, 12030},
        {CURLE_PARTIAL_FILE, 12030},
        {CURLE_HTTP2_STREAM, 12032},
        {CURLE_GOT_NOTHING, 12152},
        {CURLE_WEIRD_SERVER_REPLY, 12152},
        {CURLE_PEER_FAILED_VERIFICATION, 12175},
        {CURLE_SSL_CONNECT_ERROR, 12175},
        {CURLE_URL_MALFORMAT, 12005},
        {CURLE_OUT_OF_MEMORY, 8},
        {CURLE_FAILED_INIT, 12004},
        {CURLE_TOO_MANY_REDIRECTS, 12156},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twplatform::WinHttpErrorFromCurl(c.code), c.winHttp) << c.code;
    }
}

}  // namespace
