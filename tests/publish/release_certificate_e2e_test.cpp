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
