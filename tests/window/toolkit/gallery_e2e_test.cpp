// The toolkit gallery paints its sheet offscreen into a PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Gallery, PaintsTheSheetIntoAPng) {
    twtest::TempDir dir;
    const std::string out = (dir / "sheet.png").string();
    twtest::ProcessOptions opts;
    // The child process paints without a screen.
    opts.env["QT_QPA_PLATFORM"] = "offscreen";
    opts.env["DISPLAY"] = std::nullopt;
    const auto result = twtest::RunProcess(
        {twtest::BuildPath("bin/tw-gallery").string(), "--out", out, "--scale", "1.5"}, opts);
    // Stops here on failure, as there would be no sheet to measure, and prints the child's error
    // output.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QImage sheet(QString::fromStdString(out));
    // At scale 1.5 this is a sheet of 1280 x 2500 units.
    EXPECT_EQ(sheet.size(), QSize(1920, 3750));
    const auto bad =
        twtest::RunProcess({twtest::BuildPath("bin/tw-gallery").string(), "--bogus"}, opts);
    // An unknown option ends with its own exit code and the usage text on the error stream.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("usage: tw-gallery"), std::string::npos);
}

}  // namespace
