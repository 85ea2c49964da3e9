/*
 * Checks how the short text that announces a build is read and judged. The tests climb from the
 * reader of one value, through the rules for build ids and serials, to the parser that joins three
 * values and the check against the launcher level and the installed serial. Malformed text ends in
 * the same error wherever it is found. The last test pins the names under which a build's files
 * are requested.
 */
#include "install/update_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/error_of.h"

namespace {

using namespace twlauncher;
using twtest::ErrorOf;

constexpr const char* kInvalid = "The update channel is invalid.";

TEST(ReadChannelValueTest, Table) {
    // The reader finds the first quoted key, expects a colon, and takes either quoted text or a
    // run of digits. So 42.5e3 gives "42", and quoted text ends at the next quote even after a
    // backslash. A value that is neither, such as -1 or true, gives an empty string without an
    // error; refusing it is left to the caller.
    struct Case {
        std::string text, key;
        std::string value;  // expected value, unless error
        bool error;
    } cases[] = {
        {R"({"build": "1.2-b"})", "build", "1.2-b", false},
        {"{\"build\"\r\n\t :\n \"x\"}", "build", "x", false},
        {R"({"serial": 42})", "serial", "42", false},
        {R"({"serial": "42"})", "serial", "42", false},
        {R"({"serial":42.5e3})", "serial", "42", false},
        {R"({"serial": -1})", "serial", "", false},
        {R"({"serial": true})", "serial", "", false},
        {R"({"serial": null})", "serial", "", false},
        {R"({"build": ""})", "build", "", false},
        {R"({"build": "a\"b"})", "build", "a\\", false},  // no escapes
        {R"({"serial": 12)", "serial", "12", false},      // digits up to the end
        {R"({"Build": "x"})", "build", "", true},         // case matters
        {R"({"build" "x"})", "build", "", true},
        {R"({"build")", "build", "", true},
        {R"({"build":   )", "build", "", true},
        {R"({"build": ")", "build", "", true},
        {R"({"build": "abc)", "build", "", true},
        {R"({"name": "build", "build": "x"})", "build", "", true},  // first occurrence wins
        {"", "build", "", true},
    };
    for (const auto& c : cases) {
        if (c.error) {
            EXPECT_EQ(ErrorOf([&] { ReadChannelValue(c.text, c.key); }), kInvalid) << c.text;
        } else {
            EXPECT_EQ(ReadChannelValue(c.text, c.key), c.value) << c.text;
        }
    }
}

TEST(BuildAndSerialTest, Rules) {
    EXPECT_TRUE(IsValidBuildId("a"));
    EXPECT_TRUE(IsValidBuildId("2024.06-rc1.B"));
    // 32 characters is the longest id accepted; 33 is refused below.
    EXPECT_TRUE(IsValidBuildId(std::string(32, 'x')));
    EXPECT_FALSE(IsValidBuildId(""));
    EXPECT_FALSE(IsValidBuildId(std::string(33, 'x')));
    EXPECT_FALSE(IsValidBuildId("a_b"));
    EXPECT_FALSE(IsValidBuildId("a b"));
    EXPECT_FALSE(IsValidBuildId("a/b"));

    std::uint64_t v = 7;
    EXPECT_TRUE(ParseSerial("0", v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(ParseSerial("000123", v));
    EXPECT_EQ(v, 123u);
    // The limit is 15 digits, far below what 64 bits can hold, so a serial is refused for its
    // length long before it could overflow.
    EXPECT_TRUE(ParseSerial("999999999999999", v));
    EXPECT_EQ(v, 999999999999999u);
    // A refused text must leave the output alone. The value is set to 7 again because the calls
    // above changed it, and it is checked once after all the refusals.
    v = 7;
    EXPECT_FALSE(ParseSerial("", v));
    EXPECT_FALSE(ParseSerial("1000000000000000", v));  // 16 digits
    EXPECT_FALSE(ParseSerial("-1", v));
    EXPECT_FALSE(ParseSerial("1 ", v));
    EXPECT_FALSE(ParseSerial("+1", v));
    EXPECT_EQ(v, 7u);
}

TEST(ParseUpdateChannelTest, AcceptsAnyOrderAndForm) {
    // The keys come in reverse order with mixed line ends, the serial is a bare number with
    // leading zeros, and the launcher level is quoted. 00017 is read as decimal 17.
    UpdateChannel c = ParseUpdateChannel(
        "{\n\"minimum_launcher\" : \"2\",\r\n \"serial\"\n:\n 00017 , \"build\":\"b-1.0\"}");
    EXPECT_EQ(c.build, "b-1.0");
    EXPECT_EQ(c.serial, 17u);
    EXPECT_EQ(c.minimumLauncher, 2u);
}

TEST(ParseUpdateChannelTest, Refusals) {
    // Three rows lack a value and the others spoil one. -5 is read as empty text, which is no
    // serial; the long build id has 26 letters and 7 digits, one over the limit. In the last row
    // the bare 12 is a valid id, so the empty serial causes the refusal.
    const char* texts[] = {
        R"({"serial": 1, "minimum_launcher": 2})",
        R"({"build": "b", "minimum_launcher": 2})",
        R"({"build": "b", "serial": 1})",
        R"({"build": "b", "serial": 1234567890123456, "minimum_launcher": 2})",
        R"({"build": "b", "serial": -5, "minimum_launcher": 2})",
        R"({"build": "b", "serial": 1, "minimum_launcher": -2})",
        R"({"build": "b_c", "serial": 1, "minimum_launcher": 2})",
        R"({"build": "abcdefghijklmnopqrstuvwxyz0123456", "serial": 1, "minimum_launcher": 2})",
        R"({"note": "build", "build": "b", "serial": 1, "minimum_launcher": 2})",
        R"({"build": 12, "serial": "", "minimum_launcher": 2})",
    };
    for (const char* t : texts) EXPECT_EQ(ErrorOf([&] { ParseUpdateChannel(t); }), kInvalid) << t;
}

TEST(EnsureChannelAppliesTest, LauncherLevelAndSerialOrder) {
    const std::string tooOld =
        "This launcher is too old to update itself. Download the latest installer from the "
        "game's site.";
    const std::string older =
        "The update server offered an older build than the installed one. The installed game "
        "was kept.";
    // Serial 10 is offered to a launcher that accepts level 2 and refuses level 3. An installed
    // serial of 10 or 9, or none, is fine; 11 would mean going back.
    UpdateChannel c{"b", 10, 2};
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, std::nullopt); }), "");
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, 10); }), "");
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, 9); }), "");
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, 11); }), older);
    c.minimumLauncher = 3;
    // Serial 11 alone would give the other error, so the text shows which check runs first.
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, 11); }), tooOld);  // checked first
    c.minimumLauncher = 1;
    EXPECT_EQ(ErrorOf([&] { EnsureChannelApplies(c, 0); }), "");
}

TEST(UpdateNamesTest, BelowTheUpdateAddress) {
    EXPECT_EQ(ManifestName("1.0-b"), "manifests/1.0-b.tsv");
    EXPECT_EQ(ManifestSignatureName("1.0-b"), "manifests/1.0-b.tsv.sig");
    EXPECT_EQ(StoredFileName("ab"), "files/ab");
}

}  // namespace
