// Helpers for update tests: game trees on disk, published with tw-publish into an update tree
// served by the loopback test server, and snapshots of install folders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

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

}  // namespace twtest
