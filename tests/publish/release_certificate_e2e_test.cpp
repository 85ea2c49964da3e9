// A Release build never falls back to the demo update certificate: configuring one without
// TW_UPDATE_CERT, or with a certificate file that does not exist, stops with a clear message.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ReleaseCertificateTest, ConfigureRefusesAReleaseWithoutCertificate) {
    twtest::TempDir tmp;
    struct Case {
        std::vector<std::string> extra;
        std::string message;
    } cases[] = {
        {{}, "A Release build needs the update certificate"},
        {{"-DTW_UPDATE_CERT=" + (tmp / "missing.der").string()},
         "TW_UPDATE_CERT names a file that does not exist"},
        {{"-DTW_UPDATE_CERT=" + twtest::SourcePath("tools/keys/demo-update-cert.pem").string()},
         "TW_UPDATE_CERT must be a DER X.509 certificate"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> argv = {TW_CMAKE_COMMAND,
                                         "-S",
                                         twtest::SourcePath("").string(),
                                         "-B",
                                         (tmp / ("build" + std::to_string(n++))).string(),
                                         "-DCMAKE_BUILD_TYPE=Release",
                                         "-DTW_TESTS=OFF",
                                         "-DTW_BENCH=OFF"};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        twtest::ProcessResult r = twtest::RunProcess(argv);
        EXPECT_NE(r.exitCode, 0);
        // CMake wraps long messages; compare without line breaks.
        std::string err = r.err;
        for (char& ch : err) {
            if (ch == '\n') ch = ' ';
        }
        std::string squeezed;
        for (char ch : err) {
            if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
        }
        EXPECT_NE(squeezed.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

TEST(ReleaseCertificateTest, ChosenCertificateIsTheOneBuiltIn) {
    twtest::TempDir tmp;
    const std::string cert = twtest::BuildPath("test-keys/other-cert.der").string();
    const std::string dir = (tmp / "build").string();
    twtest::ProcessResult r =
        twtest::RunProcess({TW_CMAKE_COMMAND, "-S", twtest::SourcePath("").string(), "-B", dir,
                            "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DTW_TESTS=OFF",
                            "-DTW_BENCH=OFF", "-DTW_UPDATE_CERT=" + cert});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = twtest::RunProcess({TW_CMAKE_COMMAND, "--build", dir, "--target", "tw_resources"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The generated array holds exactly the certificate's bytes.
    std::string inc = twtest::ReadFile(tmp / "build/generated/update_certificate_der.inc");
    std::string der = twtest::ReadFile(cert);
    std::string expected;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : der) {
        expected += "0x";
        expected += kHex[c >> 4];
        expected += kHex[c & 15];
        expected += ',';
    }
    EXPECT_NE(inc.find(expected), std::string::npos);
}

}  // namespace
