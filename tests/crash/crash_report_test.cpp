/*
 * Checks the crash report from its making to the point where an upload would connect: scrubbing
 * secret lines, reading manifest fields, composing the parts, encoding the form and refusing bad
 * requests. ComposeTest builds an install folder with a game folder inside it, fills in an
 * analysis of a crashed run, and each test changes files or fields before calling Compose.
 * Expected values are exact, so the order of parts, their size limits and their line ends are all
 * fixed here. No test needs a server.
 */
#include "crash/crash_report.h"

#include <gtest/gtest.h>

#include "crash/session_file.h"
#include "platform/graphics_probe.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::ReportFile;

// A line goes as a whole when it contains autologin, token, password or ticket in any ASCII case.
// In the fourth case TOKEN and PassWord remove their lines, while the kept line retains its
// carriage return. A last line without a newline gains one, but empty input stays empty.
TEST(ScrubSecretLines, DropsEveryLineThatMayHoldASecret) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain\n"},
        {"a\nAutoLogin=1\nb\n", "a\nb\n"},
        {"x TOKEN y\nkeep\r\nPassWord:\n", "keep\r\n"},
        {"tick tock\nticket=abc", "tick tock\n"},
        {"\n\n", "\n\n"},
        {"TW_AUTOLOGIN_TICKET=s3cret\nTW_DRED=1\n", "TW_DRED=1\n"},
        {"half a line from the middle\nend", "half a line from the middle\nend\n"},
        {"to\xC3\x9Fken\n", "to\xC3\x9Fken\n"},  // only A to Z fold
    };
    for (const auto& c : cases) EXPECT_EQ(twlauncher::ScrubSecretLines(c.in), c.out) << c.in;
}

// The value runs from the tab to the newline or the end of the text, so a carriage return stays
// part of it, as with serial. A field that isn't there reads as a question mark, which the summary
// then prints as it is.
TEST(ReadManifestHeaderField, FirstOccurrenceUpToTheLineEnd) {
    const std::string marker = "#format\t2\n#build\t2026.12-r3\n#serial\t42\r\nrow\t#build\tx\n";
    EXPECT_EQ(twlauncher::ReadManifestHeaderField(marker, "build"), "2026.12-r3");
    EXPECT_EQ(twlauncher::ReadManifestHeaderField(marker, "serial"), "42\r");
    EXPECT_EQ(twlauncher::ReadManifestHeaderField(marker, "launcher"), "?");
    EXPECT_EQ(twlauncher::ReadManifestHeaderField("#build\tlast", "build"), "last");
    EXPECT_EQ(twlauncher::ReadManifestHeaderField("", "build"), "?");
}

// Fixed answers keep the summary's windows line the same on whatever machine runs the tests.
class FakeOs final : public twplatform::OsVersion {
  public:
    std::uint32_t WindowsBuildNumber() override { return 22631; }
    bool HasUniversalCrt() override { return true; }
    std::uint32_t WindowsVersion() override { return 1000; }
};

class ComposeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        twplatform::SetOsVersion(std::make_shared<FakeOs>());
        fs::create_directories(game_);
        analysis_.crashed = true;
        analysis_.why = "exit code; crash.txt; ";
        analysis_.exitCodeKnown = true;
        analysis_.exitCode = 0xC0000005u;
        analysis_.seconds = 42;
        analysis_.early = true;
        analysis_.crashFileFresh = true;
        // The crash.txt part is made from this string, not from a file in the game folder; its
        // second line is there to be scrubbed.
        analysis_.crashText = "access violation\nticket=abc\n";
        gpu_.adapterName = "nvidia";
        gpu_.vendorId = 0x10DE;
        gpu_.deviceId = 0x2684;
        gpu_.driverVersion = "550.54";
        advice_.lines = {"First line.", "Second line about a token."};
    }
    void TearDown() override { twplatform::SetOsVersion(nullptr); }

    // Takes the install folder, not the game folder: the manifest and renderer setting are read
    // from the former, the logs and the minidump from the folder below it.
    std::vector<ReportFile> Compose() {
        return twlauncher::ComposeCrashReport(dir_.path(), analysis_, gpu_, advice_, "B312");
    }
    static std::vector<std::string> Names(const std::vector<ReportFile>& r) {
        std::vector<std::string> n;
        for (const auto& p : r) n.push_back(p.name);
        return n;
    }
    // A minidump header of the kind, size bytes in all.
    static std::string Dump(std::uint64_t flags, size_t size) {
        // The size must be at least 32, because the flags below fill bytes 24 to 31.
        std::string d(size, '\0');
        // The explicit length of 8 keeps the two zero bytes, which a plain C string would lose.
        d.replace(0, 8, std::string("MDMP\x93\xA7\0\0", 8));
        // Flags are stored as 64 bits, lowest byte first: 0x2 puts 2 in byte 24 and zeros in the
        // next seven.
        for (int i = 0; i < 8; ++i) d[24 + i] = static_cast<char>((flags >> (8 * i)) & 0xFF);
        return d;
    }

    // Must stay declared before game_, whose initializer uses it; members are initialized in the
    // order of declaration.
    twtest::TempDir dir_;
    fs::path game_ = dir_ / "TamblewickDemo";
    twlauncher::SessionAnalysis analysis_;
    twlauncher::GpuDriverInfo gpu_;
    twlauncher::CrashAdvice advice_;
};

TEST_F(ComposeTest, TheSummaryLineByLine) {
    twtest::WriteFile(dir_ / ".tw-install-manifest", "#build\t2026.12-r3\n#serial\t42\n");
    // Only the first line of the setting may reach the summary, so the second must not show up.
    twtest::WriteFile(dir_ / ".tw-launcher-renderer", "auto\nrest");
    const auto report = Compose();
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0].name, "report.txt");
    EXPECT_EQ(report[0].content,
              "launcher B312\n"
              "install build 2026.12-r3 serial 42\n"
              "renderer dx12\n"
              "renderer setting auto\n"
              "windows 10.0.22631\n"
              "gpu nvidia vendor 0x000010DE device 0x00002684 driver 550.54 \n"
              "exit 0xC0000005\n"
              "why exit code; crash.txt; \n"
              "seconds 42\n"
              "world 0\n"
              "early 1\n"
              "device lost 0\n"
              "switched to dx9 0\n"
              "advice\n"
              "  First line.\n");  // the advice line quoting a token is scrubbed too
}

// Missing facts still get their line: question marks for the manifest fields, an empty renderer
// setting and an unknown exit.
TEST_F(ComposeTest, WithoutMarkerOrExitCode) {
    analysis_.exitCodeKnown = false;
    analysis_.dx9 = true;
    const std::string s = Compose()[0].content;
    EXPECT_NE(s.find("\ninstall build ? serial ?\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nrenderer dx9\nrenderer setting \n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nexit unknown\n"), std::string::npos) << s;
}

TEST_F(ComposeTest, PartsInOrderScrubbedAndOnlyWhenThere) {
    // Logs are cut to their last 4096 bytes and scrubbed afterwards. The text from the newline
    // before password to the end is 16 bytes, so 4080 of the s characters survive the cut;
    // scrubbing first would leave 4091 of them.
    twtest::WriteFile(game_ / "session.txt", std::string(5000, 's') + "\npassword=1\nend\n");
    // An empty log is left out, unlike game-output.log below, which has content on disk and only
    // becomes empty through scrubbing.
    twtest::WriteFile(game_ / "device.log", "");
    twtest::WriteFile(game_ / "loading.log", "Loading\n");
    twtest::WriteFile(game_ / "game-output.log", "TW_AUTOLOGIN_TICKET=x");
    twtest::WriteFile(game_ / "crash.dmp", Dump(0, 64));
    auto report = Compose();
    EXPECT_EQ(Names(report),
              (std::vector<std::string>{"report.txt", "crash.txt", "session.txt", "loading.log",
                                        "game-output.log", "crash.dmp"}));
    EXPECT_EQ(report[1].content, "access violation\n");
    EXPECT_EQ(report[2].content, std::string(4096 - 16, 's') + "\nend\n");
    EXPECT_EQ(report[4].content, "") << "kept even when nothing is left";
    EXPECT_EQ(report[5].content, Dump(0, 64));

    // A crash log older than the launch: no crash.txt, no minidump.
    analysis_.crashFileFresh = false;
    report = Compose();
    EXPECT_EQ(Names(report), (std::vector<std::string>{"report.txt", "session.txt", "loading.log",
                                                       "game-output.log"}));
}

TEST_F(ComposeTest, OnlyAMinimalMinidumpWithinTheBudgetAndNoLink) {
    const struct {
        const char* name;
        std::string dump;
        bool link;
        bool attached;
    } cases[] = {
        {"minimal", Dump(0, 4096), false, true},
        {"full memory", Dump(0x2, 4096), false, false},
        {"with handle data", Dump(0x4, 4096), false, false},
        {"not a minidump", std::string(4096, 'x'), false, false},
        {"too short", std::string("MDMP"), false, false},
        {"empty", std::string(), false, false},
        {"a link to a minimal one", Dump(0, 4096), true, false},
    };
    for (const auto& c : cases) {
        // Removes what the previous case left, since creating the link fails if the name is taken.
        // Removing a link does not touch its target, so that file is deleted separately.
        fs::remove(game_ / "crash.dmp");
        fs::remove(dir_ / "real.dmp");
        if (c.link) {
            twtest::WriteFile(dir_ / "real.dmp", c.dump);
            fs::create_symlink(dir_ / "real.dmp", game_ / "crash.dmp");
        } else {
            twtest::WriteFile(game_ / "crash.dmp", c.dump);
        }
        const auto report = Compose();
        // A refused minidump does not fail the report; the list then simply ends with an earlier
        // part.
        EXPECT_EQ(report.back().name == "crash.dmp", c.attached) << c.name;
    }
}

TEST_F(ComposeTest, TheBudgetDecidesOnTheMinidump) {
    analysis_.crashText = "x\n";
    // Measured while no minidump exists, after the crash text was set to its two bytes, so that
    // the sum below matches the later reports.
    const size_t summary = Compose()[0].content.size();
    // report.txt and crash.txt, each with 256 bytes of margin, 4096 for the rest.
    const size_t used = summary + 256 + 2 + 256;
    const size_t limit = 8388608;
    // The comparison is strict: the minidump, the parts before it and the 4096 reserve must
    // together stay below the limit. One byte less than the remaining room is attached, the exact
    // remainder is not.
    twtest::WriteFile(game_ / "crash.dmp", Dump(0, limit - used - 4096 - 1));
    EXPECT_EQ(Compose().back().name, "crash.dmp");
    twtest::WriteFile(game_ / "crash.dmp", Dump(0, limit - used - 4096));
    EXPECT_EQ(Compose().back().name, "crash.txt");
}

// The content goes in unescaped, zero bytes and line ends included. A line break follows each
// content and belongs to the next delimiter; the last delimiter carries two extra dashes.
TEST(MultipartBody, ExactBytes) {
    const std::vector<ReportFile> report = {{"report.txt", "a\n"},
                                            {"crash.dmp", std::string("\0\r\n", 3)}};
    EXPECT_EQ(twlauncher::BuildMultipartBody(report, "B"),
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"report.txt\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\na\n\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"crash.dmp\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" +
                  std::string("\0\r\n", 3) + "\r\n--B--\r\n");
}

// The address must parse before its scheme is judged, so a port above 65535 is a bad address while
// a well-formed ftp one fails the HTTPS rule. Plain HTTP is refused even for other spellings of
// the loopback host, such as 127.1 and [::1].
TEST(UploadCrashReport, RefusedBeforeAnyConnection) {
    const struct {
        const char* address;
        const char* phrase;
    } cases[] = {
        {"", "bad report address"},
        {"not an address", "bad report address"},
        {"https://", "bad report address"},
        {"https://host:99999/x", "bad report address"},
        {"ftp://127.0.0.1/x", "reports are only sent over HTTPS"},
        {"http://example.com/api/crash-report", "reports are only sent over HTTPS"},
        {"http://127.1/api", "reports are only sent over HTTPS"},
        {"http://[::1]/api", "reports are only sent over HTTPS"},
    };
    for (const auto& c : cases) {
        try {
            twlauncher::UploadCrashReport(c.address, {{"report.txt", "x"}});
            ADD_FAILURE() << c.address;
        } catch (const twlauncher::UploadError& e) {
            EXPECT_STREQ(e.what(), c.phrase) << c.address;
        }
    }
    // Too large: refused before connecting (nothing listens on port 9 of the loopback).
    try {
        twlauncher::UploadCrashReport("http://127.0.0.1:9/x",
                                      {{"crash.dmp", std::string(8388608, 'd')}});
        ADD_FAILURE();
    } catch (const twlauncher::UploadError& e) {
        EXPECT_STREQ(e.what(), "report too large");
    }
}

}  // namespace
