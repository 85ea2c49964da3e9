/*
 * Looks up pictures by resource name in the running program and decodes them, so a missing,
 * damaged or resized picture fails here. It also checks the corner opacity of two pictures and the
 * answer for an unknown name.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "tests/window/toolkit/gui_environment.h"
#include "window/toolkit/program_resources.h"

namespace {

TEST(Artwork, EveryPictureIsBuiltInAtItsSize) {
    struct Case {
        const char* name;
        int width;
        int height;
    } cases[] = {
        {"101", 2048, 1024},
        {"107", 400, 100},
        {"ICON", 256, 256},
        {"HOME_NAV_COMMUNITY_ON", 266, 28},
        {"HOME_NAV_DETAILS_ON", 266, 28},
        {"HOME_NAV_MYACCT_ON", 266, 28},
        {"HOME_NAV_SUPPORT_ON", 266, 28},
        {"HOME_PLAYNOW_ON", 307, 62},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = lodestar::ProgramResource(c.name);
        // The PNG signature is checked first, and a mismatch ends the test before decoding. Bytes
        // that fail to decode give a null image, whose 0 x 0 size fails the next check.
        ASSERT_TRUE(bytes.startsWith("\x89PNG")) << c.name;
        const QImage image = QImage::fromData(bytes);
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.name;
    }
    // The launcher artwork is a full picture; the logo keeps a transparent background.
    const QImage artwork = QImage::fromData(lodestar::ProgramResource("101"));
    EXPECT_EQ(qAlpha(artwork.pixel(0, 0)), 255);
    const QImage logo = QImage::fromData(lodestar::ProgramResource("107"));
    // Column 399 is the last of 400, so this is the top right corner.
    EXPECT_EQ(qAlpha(logo.pixel(399, 0)), 0);
    // An unknown name gives empty bytes, not an error.
    EXPECT_TRUE(lodestar::ProgramResource("HOME_NAV_WIKI_ON").isEmpty());
}

}  // namespace
