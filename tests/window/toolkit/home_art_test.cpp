/*
 * Checks how a picture key becomes a resource name and how the decoded picture is then kept. A
 * counting source stands in for the program's resources first, so that repeated lookups show;
 * afterwards the real resources are read through the same call.
 */
#include "window/toolkit/home_art.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <string>

#include "tests/support/offscreen_gui.h"

namespace lodestar {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(
    new twtest::OffscreenGui("home_art_test", {}, [] { ClearHomeArt(); }));

std::string Png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0xFF3DE9FF);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(Images, HomeArtNamesAndCache) {
    EXPECT_EQ(HomeArtResourceName("playnow_on"), "HOME_PLAYNOW_ON");
    // Letters are upper-cased and the space and hyphen become underscores. The last character is
    // two UTF-8 bytes, so it gives two underscores.
    EXPECT_EQ(HomeArtResourceName("nav my-acct\xC3\xA9"), "HOME_NAV_MY_ACCT__");
    int lookups = 0;
    const std::string png = Png(2, 3);
    SetHomeArtSource([&](const std::string& name) {
        ++lookups;
        return name == "HOME_PLAYNOW_ON" ? QByteArray::fromStdString(png) : QByteArray();
    });
    const QImage* art = GetHomeArt("playnow_on");
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->height(), 3);
    // The same pointer comes back, so the picture was not decoded anew.
    EXPECT_EQ(GetHomeArt("playnow_on"), art);
    EXPECT_EQ(GetHomeArt("nav_details_on"), nullptr);
    EXPECT_EQ(GetHomeArt("nav_details_on"), nullptr);
    // Four calls cost two lookups: a miss is remembered just like a hit.
    EXPECT_EQ(lookups, 2);
    // An empty source brings back the program's own resources. The clear must follow, or the
    // remembered miss for nav_details_on would fail the loop below. It also drops a lambda that
    // refers to locals of this test.
    SetHomeArtSource({});
    ClearHomeArt();
    // The program's own resources hold the five pictures of the Home page.
    for (const char* key :
         {"playnow_on", "nav_community_on", "nav_details_on", "nav_myacct_on", "nav_support_on"}) {
        EXPECT_NE(GetHomeArt(key), nullptr) << key;
    }
    EXPECT_EQ(GetHomeArt("no such art"), nullptr);
}

}  // namespace
}  // namespace lodestar
