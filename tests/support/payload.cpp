/*
 * Turns in-memory strings into cabinets, manifests and launchers that carry a payload.
 * MakePayloadParts produces manifest text and matching entries, MakeCabinet packs such entries
 * with gcab, and AttachPayload joins the launcher, a cabinet and a manifest through the image
 * tool. Both tools work on files in a TempDir that is gone when the call returns.
 */
#include "tests/support/payload.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "platform/text.h"
#include "tests/support/installed_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace twtest {
namespace fs = std::filesystem;

std::string MakeCabinet(const std::vector<CabinetEntry>& entries, bool compress) {
    TempDir work;
    std::vector<std::string> argv{"gcab", "-c"};
    if (compress) argv.push_back("-z");
    argv.push_back((work / "out.cab").string());
    for (const CabinetEntry& e : entries) {
        WriteFile(work / "in" / e.name, e.bytes);
        argv.push_back(e.name);
    }
    // gcab takes the names relative to its working folder.
    ProcessOptions options;
    options.workDir = work / "in";
    // RunProcess does no PATH search, so the bare name is replaced by a full path.
    argv[0] = "/usr/bin/gcab";
    ProcessResult r = RunProcess(argv, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(work / "out.cab");
}

PayloadParts MakePayloadParts(const std::map<std::string, std::string>& files,
                              const std::string& build, unsigned serial) {
    // Keyed by the lower-cased path, which gives the row order. Of two paths that differ only in
    // case, such as "A.txt" and "a.txt", the later one in files replaces the earlier.
    std::map<std::string, std::pair<std::string, std::string>> byFolded;
    for (const auto& [listed, bytes] : files) {
        byFolded[twplatform::AsciiLower(listed)] = {listed, bytes};
    }
    PayloadParts parts;
    parts.manifest = "#build\t" + build + "\n#serial\t" + std::to_string(serial) + "\n";
    char name[32];
    std::size_t k = 0;
    for (const auto& [folded, row] : byFolded) {
        // The same generated name goes into the manifest row and the cabinet entry, and is what
        // ties the two together.
        std::snprintf(name, sizeof name, "%06zu.bin", k++);
        parts.manifest += twplatform::Sha256Hex(row.second) + "\t" + name + "\t" + row.first + "\n";
        parts.entries.push_back({name, row.second});
    }
    return parts;
}

std::map<std::string, std::string> StandardGameFiles(
    const std::map<std::string, std::string>& extraFiles) {
    TempDir scratch;
    std::map<std::string, std::string> files = InstallGameByHand(scratch / "game").files;
    // An extra file with the same listed path replaces the standard one.
    for (const auto& [k, v] : extraFiles) files[k] = v;
    return files;
}

void AttachPayload(const fs::path& out, const std::string& cabinet, const std::string& manifest) {
    TempDir work;
    WriteFile(work / "payload.cab", cabinet);
    WriteFile(work / "manifest", manifest);
    ProcessResult r =
        RunProcess({BuildPath("bin/tw-launcher-image").string(), "attach", LauncherPath().string(),
                    (work / "payload.cab").string(), (work / "manifest").string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

void MarkCabinetSpanned(std::string& cabinet) {
    ASSERT_GT(cabinet.size(), 36u);
    cabinet[30] = static_cast<char>(cabinet[30] | 0x02);  // flags: a next cabinet follows
}

}  // namespace twtest
