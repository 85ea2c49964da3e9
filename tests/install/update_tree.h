// Helpers for update tests: game trees on disk, published with tw-publish into an update tree
// served by the loopback test server, snapshots of install folders, and fixtures that hold the
// tree, its server and a game folder (UpdateServerTest) and run the launcher against them in
// command mode (LauncherRunTest) or the update engine in this process (InProcessUpdateTest).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/download_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace twtest {

// Relative path on disk ("/"-separated) -> file contents.
using GameFiles = std::map<std::string, std::string>;

// A small game with the four files every build must list, one more executable, data files and
// both add-ons.
inline GameFiles SampleGame(const std::string& version) {
    const std::string bin = "TamblewickDemo/Bin/x64/";
    return GameFiles{
        {bin + "TamblewickLodestar.exe", "#!/bin/sh\necho lodestar " + version + "\n"},
        {bin + "TamblewickLodestarDX9.exe", "#!/bin/sh\necho dx9 " + version + "\n"},
        {bin + "d3dx9_42.dll", "d3dx9 runtime"},
        {bin + "d3dcompiler_42.dll", "compiler 42"},
        {bin + "d3dcompiler_47.dll", "compiler 47"},
        {"TamblewickDemo/Data/world.dat", std::string(300000, 'w') + version},
        {"TamblewickDemo/Data/items.dat", "items " + version},
        {"TamblewickDemo/Data/same.dat", "shared bytes"},
        {"TamblewickDemo/Data/Copy/same.dat", "shared bytes"},
        {"TamblewickDemo/Content/Stonemark/stone.pak", "stonemark pack"},
        {"TamblewickDemo/Content/Mossling/moss.pak", "mossling pack"},
    };
}

inline void WriteTree(const std::filesystem::path& root, const GameFiles& files) {
    for (const auto& [rel, bytes] : files) WriteFile(root / rel, bytes);
}

inline std::filesystem::path DemoKey() { return SourcePath("tools/keys/demo-update-key.pem"); }
inline std::filesystem::path OtherKey() { return BuildPath("test-keys/other-key.pem"); }

// Publishes the files as build/serial into tree with tw-publish.
inline void Publish(const std::filesystem::path& tree, const GameFiles& files,
                    const std::string& build, int serial, const std::filesystem::path& launcher,
                    const std::filesystem::path& key = DemoKey()) {
    TempDir input;
    WriteTree(input.path(), files);
    ProcessResult r =
        RunProcess({BuildPath("bin/tw-publish").string(), "--input", input.path().string(),
                    "--output", tree.string(), "--build", build, "--serial", std::to_string(serial),
                    "--launcher", launcher.string(), "--key", key.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Replaces the manifest of build in tree with text, signed again with the demo key: a crafted
// manifest that only the launcher's own checks can refuse.
inline void ResignManifest(const std::filesystem::path& tree, const std::string& build,
                           const std::string& text) {
    const std::filesystem::path manifest = tree / "manifests" / (build + ".tsv");
    WriteFile(manifest, text);
    ProcessResult s =
        RunProcess({"/usr/bin/openssl", "dgst", "-sha256", "-sign", DemoKey().string(), "-out",
                    manifest.string() + ".sig", manifest.string()});
    ASSERT_EQ(s.exitCode, 0) << s.err;
}

// Every file below folder (relative "/" path -> contents), leaving out the staging folder.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), folder).generic_string();
        if (rel.rfind(".tw-update", 0) == 0) continue;
        if (it->is_regular_file(ec)) out[rel] = ReadFile(it->path());
    }
    return out;
}

// Gives this test process an installer lock of its own, so tests can run in parallel. Call
// before any thread starts.
inline void UsePrivateRuntimeDir(const TempDir& dir) {
    ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
    std::filesystem::create_directories(dir.path() / "run");
}

// The game's own files in an install folder: Snapshot without the launcher's ".tw-" state and
// its installed copy.
inline std::map<std::string, std::string> GameSnapshot(const std::filesystem::path& game) {
    std::map<std::string, std::string> out;
    for (auto& [rel, bytes] : Snapshot(game)) {
        if (rel.rfind(".tw-", 0) != 0 && rel != "Play Tamblewick.exe") out[rel] = bytes;
    }
    return out;
}

// What the install folder should hold for these game files (Stonemark left out).
inline std::map<std::string, std::string> GameOnly(const GameFiles& files) {
    std::map<std::string, std::string> out;
    for (const auto& [rel, bytes] : files) {
        if (rel.find("/Stonemark/") == std::string::npos) out[rel] = bytes;
    }
    return out;
}

// The hashes of the stored files the server was asked for ("/files/HASH"), sorted.
inline std::vector<std::string> FileRequests(const TestServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) {
        if (r.path.rfind("/files/", 0) == 0) out.push_back(r.path.substr(7));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A work folder holding an update tree ("tree", served by a loopback server) and a game folder
// ("game"). Base is ::testing::Test, or ::testing::TestWithParam<...> for a table of cases.
template <class Base = ::testing::Test>
class UpdateServerTest : public Base {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tree_);
        server_ = std::make_unique<TestServer>(tree_);
    }

    std::map<std::string, std::string> GameSnapshot() const { return twtest::GameSnapshot(game_); }
    std::vector<std::string> FileRequests() const { return twtest::FileRequests(*server_); }

    TempDir work_;
    std::filesystem::path tree_ = work_ / "tree";
    std::filesystem::path game_ = work_ / "game";
    std::unique_ptr<TestServer> server_;
};

// UpdateServerTest for runs of the update engine in this process: an installer lock of its own
// and no waits between retries.
class InProcessUpdateTest : public UpdateServerTest<> {
  protected:
    void SetUp() override {
        UsePrivateRuntimeDir(work_);
        twlauncher::SetRetrySleepForTesting([](std::chrono::milliseconds) {});
        UpdateServerTest::SetUp();
    }
    void TearDown() override { twlauncher::SetRetrySleepForTesting(nullptr); }
};

// UpdateServerTest that runs the built launcher in command mode on the game folder.
template <class Base = ::testing::Test>
class LauncherRunTest : public UpdateServerTest<Base> {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(this->work_ / "run");
        UpdateServerTest<Base>::SetUp();
    }

    // Runs "launcher --quiet ARGS --no-launch" on the game folder and the served tree, with a
    // runtime, data and config folder of its own and DISPLAY unset; killAt is the TW_TEST_KILL_AT
    // value, none when null; env sets or unsets further variables (or overrides these).
    ProcessResult Launch(const std::vector<std::string>& args, const char* killAt = nullptr,
                         const std::map<std::string, std::optional<std::string>>& env = {}) {
        const std::filesystem::path& work = this->work_.path();
        std::vector<std::string> argv{LauncherPath().string(), "--quiet"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--no-launch", "--install-dir", this->game_.string(),
                                 "--update-url", this->server_->Url()});
        ProcessOptions options;
        options.env["DISPLAY"] = std::nullopt;
        options.env["XDG_RUNTIME_DIR"] = (work / "run").string();
        options.env["XDG_DATA_HOME"] = (work / "data").string();
        options.env["XDG_CONFIG_HOME"] = (work / "config").string();
        options.env["TW_TEST_KILL_AT"] = killAt ? std::optional<std::string>(killAt) : std::nullopt;
        for (const auto& [name, value] : env) options.env[name] = value;
        options.timeout = std::chrono::seconds(60);
        return RunProcess(argv, options);
    }
};

}  // namespace twtest
