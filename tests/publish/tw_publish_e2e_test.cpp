// tw-publish as the demo and the other tests run it: a real process writing a real tree, read
// back with the launcher's own channel reader, manifest parser and signature check.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "install/path_rules.h"
#include "install/update_channel.h"
#include "install/update_manifest.h"
#include "platform/crypto.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;

fs::path Tool() { return twtest::BuildPath("bin/tw-publish"); }
std::string DemoKey() { return twtest::SourcePath("tools/keys/demo-update-key.pem").string(); }
std::string DemoCert() {
    return twtest::ReadFile(twtest::BuildPath("test-keys/demo-update-cert.der"));
}

void MakeGame(const fs::path& dir, const std::string& flavour) {
    const char* files[] = {
        "TamblewickDemo/Bin/x64/TamblewickLodestar.exe",
        "TamblewickDemo/Bin/x64/TamblewickLodestarDX9.exe",
        "TamblewickDemo/Bin/x64/d3dx9_42.dll",
        "TamblewickDemo/Bin/x64/D3DCompiler_42.dll",
        "TamblewickDemo/Bin/x64/D3DCompiler_47.dll",
        "TamblewickDemo/Content/Stonemark/Stonemark.pak",
        "TamblewickDemo/Content/Mossling/Mossling.pak",
        "TamblewickDemo/Data/empty.dat",
    };
    for (const char* f : files) {
        std::string body = std::string(f).find("empty") != std::string::npos ? "" : flavour + f;
        twtest::WriteFile(dir / f, body);
    }
}

twtest::ProcessResult Publish(const fs::path& input, const fs::path& output,
                              const fs::path& launcher, const std::string& build,
                              const std::string& serial, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {
        Tool().string(),   "--input", input.string(), "--output", output.string(),
        "--build",         build,     "--serial",     serial,     "--launcher",
        launcher.string(), "--key",   DemoKey()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return twtest::RunProcess(argv);
}

TEST(TwPublishTest, WritesATreeTheLauncherAccepts) {
    twtest::TempDir tmp;
    MakeGame(tmp / "game", "v1:");
    twtest::WriteFile(tmp / "launcher", "launcher v1");
    auto r = Publish(tmp / "game", tmp / "tree", tmp / "launcher", "1.0-b", "7");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    UpdateChannel channel = ParseUpdateChannel(twtest::ReadFile(tmp / "tree/channel.json"));
    EXPECT_EQ(channel.build, "1.0-b");
    EXPECT_EQ(channel.serial, 7u);
    EXPECT_EQ(channel.minimumLauncher, 2u);
    EXPECT_NO_THROW(EnsureChannelApplies(channel, std::nullopt));

    std::string text = twtest::ReadFile(tmp / ("tree/" + ManifestName(channel.build)));
    std::string sig = twtest::ReadFile(tmp / ("tree/" + ManifestSignatureName(channel.build)));
    EXPECT_EQ(sig.size(), 384u);
    EXPECT_TRUE(VerifyManifestSignature(text, sig, DemoCert()));
    UpdateManifest m = ParseUpdateManifest(text);
    EXPECT_NO_THROW(EnsureManifestMatchesChannel(m, channel));
    EXPECT_EQ(m.launcherSha256, twplatform::Sha256Hex("launcher v1"));
    EXPECT_EQ(m.launcherSize, 11u);
    ASSERT_EQ(m.files.size(), 8u);
    const ManifestFile& exe = m.files.at("tamblewickdemo\\bin\\x64\\tamblewicklodestar.exe");
    EXPECT_EQ(exe.path, "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe");
    EXPECT_EQ(m.files.at("tamblewickdemo\\data\\empty.dat").size, 0u);

    // Every listed file and the launcher are stored under their SHA-256 with their bytes.
    for (const auto& [key, f] : m.files) {
        std::string stored = twtest::ReadFile(tmp / ("tree/" + StoredFileName(f.sha256)));
        EXPECT_EQ(stored.size(), f.size) << key;
        EXPECT_EQ(twplatform::Sha256Hex(stored), f.sha256) << key;
    }
    EXPECT_EQ(twtest::ReadFile(tmp / ("tree/" + StoredFileName(m.launcherSha256))), "launcher v1");
    // Rows are in folded-path order, so a republished build gives the same bytes.
    std::vector<std::string> keys;
    for (const auto& [key, f] : m.files) keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(TwPublishTest, SecondBuildJoinsTheTree) {
    twtest::TempDir tmp;
    MakeGame(tmp / "game1", "v1:");
    MakeGame(tmp / "game2", "v2:");
    twtest::WriteFile(tmp / "launcher", "launcher");
    ASSERT_EQ(Publish(tmp / "game1", tmp / "tree", tmp / "launcher", "b1", "1").exitCode, 0);
    // --no-channel leaves the channel on b1.
    ASSERT_EQ(Publish(tmp / "game2", tmp / "tree", tmp / "launcher", "b2", "2", {"--no-channel"})
                  .exitCode,
              0);
    EXPECT_EQ(ParseUpdateChannel(twtest::ReadFile(tmp / "tree/channel.json")).build, "b1");
    ASSERT_EQ(Publish(tmp / "game2", tmp / "tree", tmp / "launcher", "b2", "2",
                      {"--minimum-launcher", "3"})
                  .exitCode,
              0);
    UpdateChannel channel = ParseUpdateChannel(twtest::ReadFile(tmp / "tree/channel.json"));
    EXPECT_EQ(channel.build, "b2");
    EXPECT_EQ(channel.minimumLauncher, 3u);
    for (const char* build : {"b1", "b2"}) {
        std::string text = twtest::ReadFile(tmp / ("tree/" + ManifestName(build)));
        EXPECT_TRUE(VerifyManifestSignature(
            text, twtest::ReadFile(tmp / ("tree/" + ManifestSignatureName(build))), DemoCert()));
        EXPECT_EQ(ParseUpdateManifest(text).build, build);
    }
    // 8 + 8 game files (the empty file shared) and one launcher.
    size_t stored = 0;
    for (const auto& e : fs::directory_iterator(tmp / "tree/files")) {
        (void)e;
        ++stored;
    }
    EXPECT_EQ(stored, 7u + 7u + 1u + 1u);
}

TEST(TwPublishTest, RefusesBadInput) {
    twtest::TempDir tmp;
    twtest::WriteFile(tmp / "launcher", "l");
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> setup;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"missing required file",
         [](const fs::path& g) {
             MakeGame(g, "x");
             fs::remove(g / "TamblewickDemo/Bin/x64/D3DCompiler_47.dll");
         },
         {"b", "1"},
         1,
         "The update manifest is missing a required game file."},
        {"reserved launcher name",
         [](const fs::path& g) {
             MakeGame(g, "x");
             twtest::WriteFile(g / "play tamblewick.exe", "x");
         },
         {"b", "1"},
         1,
         "a reserved path"},
        {"state file",
         [](const fs::path& g) {
             MakeGame(g, "x");
             twtest::WriteFile(g / ".tw-install-stamps", "");
         },
         {"b", "1"},
         1,
         "a reserved path"},
        {"unsafe name",
         [](const fs::path& g) {
             MakeGame(g, "x");
             twtest::WriteFile(g / "AUX.txt", "");
         },
         {"b", "1"},
         1,
         "not a safe game-file path"},
        {"link",
         [](const fs::path& g) {
             MakeGame(g, "x");
             fs::create_symlink("/etc/hostname", g / "link.txt");
         },
         {"b", "1"},
         1,
         "links are not published"},
        {"case twins",
         [](const fs::path& g) {
             MakeGame(g, "x");
             twtest::WriteFile(g / "a.txt", "");
             twtest::WriteFile(g / "A.txt", "");
         },
         {"b", "1"},
         1,
         "differ only in letter case"},
        {"bad build", [](const fs::path& g) { MakeGame(g, "x"); }, {"b_1", "1"}, 1, "build id"},
        {"bad serial",
         [](const fs::path& g) { MakeGame(g, "x"); },
         {"b", "1234567890123456"},
         2,
         "--serial"},
    };
    int n = 0;
    for (const auto& c : cases) {
        fs::path game = tmp / ("game" + std::to_string(n));
        fs::path tree = tmp / ("tree" + std::to_string(n++));
        c.setup(game);
        auto r = Publish(game, tree, tmp / "launcher", c.args[0], c.args[1]);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(tree / "channel.json")) << c.name;
    }
    auto r = twtest::RunProcess({Tool().string(), "--input", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
}

}  // namespace
