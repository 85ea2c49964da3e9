// Pieces of the update engine on their own: the progress reporter, the size text, the hashing
// pool size, the folder scan and the path-length limit of the comparison.
#include "install/update_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace twlauncher;

namespace {

// Any started mebibyte counts as a whole one: 1048577 bytes is one byte past 1 MB and shows as 2
// MB, while zero bytes stays at 0 MB.
TEST(FormatMegabytes, RoundsUpToWholeMebibytes) {
    EXPECT_EQ(FormatMegabytes(0), "0 MB");
    EXPECT_EQ(FormatMegabytes(1), "1 MB");
    EXPECT_EQ(FormatMegabytes(1048576), "1 MB");
    EXPECT_EQ(FormatMegabytes(1048577), "2 MB");
}

TEST(CheckPoolThreads, TwoToEightAndNeverMoreThanFiles) {
    struct Case {
        unsigned hardware;
        std::size_t queued;
        unsigned threads;
    };
    // The hardware count is held between 2 and 8 first, so 16 gives 8, and both 0 and 1 give 2.
    // The number of queued files then caps the result even below that floor: one file gets one
    // thread, and an empty queue gets none.
    for (const Case& c : {Case{16, 50, 8}, Case{0, 50, 2}, Case{1, 50, 2}, Case{4, 50, 4},
                          Case{16, 1, 1}, Case{16, 3, 3}, Case{0, 0, 0}}) {
        EXPECT_EQ(CheckPoolThreads(c.hardware, c.queued), c.threads)
            << c.hardware << " hardware threads, " << c.queued << " files";
    }
}

TEST(ProgressReporter, DropsOnlyARepeatOfTheLastReport) {
    std::vector<std::pair<unsigned, std::string>> seen;
    ProgressCallback callback = [&](unsigned p, const std::string& t) { seen.emplace_back(p, t); };
    ProgressReporter reporter(callback);
    reporter.Report(0, "a");
    reporter.Report(0, "a");
    reporter.Report(0, "b");
    reporter.Report(5, "b");
    reporter.Report(5, "b");
    // This pair was reported before, but the last report was 5 and "b", so it must pass. Comparing
    // against all past reports would lose it.
    reporter.Report(0, "a");
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, std::string>>{
                        {0, "a"}, {0, "b"}, {5, "b"}, {0, "a"}}));

    // A callback without a target must be skipped, since the test passes only if Report returns
    // without throwing.
    ProgressCallback empty;
    ProgressReporter silent(empty);
    silent.Report(1, "nothing happens");
}

TEST(ScanInstalledFiles, ListsEachFolderOnceAndFindsFilesWhateverTheirCase) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "Game/Bin/Tool.DLL", "12345");
    twtest::WriteFile(dir / "Game/Bin/other.txt", "x");
    twtest::WriteFile(dir / "top.txt", "abc");
    fs::create_symlink("/etc/hostname", dir / "Game/Bin/link.dll");

    // The spellings differ from those on disk on purpose: on a case-sensitive file system, opening
    // game/bin/tool.dll directly would miss Game/Bin/Tool.DLL.
    const InstalledFileScan scan =
        ScanInstalledFiles(dir.path(), {"game\\bin\\tool.dll", "GAME\\BIN\\link.dll",
                                        "Game\\Bin\\missing.dll", "top.txt", "Gone\\file.txt"});
    ScanLookup tool = FindScannedFile(scan, "Game\\Bin\\Tool.dll");
    ASSERT_NE(tool.file, nullptr);
    EXPECT_TRUE(tool.listedCompletely);
    EXPECT_EQ(tool.file->size, 5u);
    EXPECT_FALSE(tool.file->link);

    ScanLookup link = FindScannedFile(scan, "game\\bin\\link.dll");
    ASSERT_NE(link.file, nullptr);
    EXPECT_TRUE(link.file->link);

    EXPECT_EQ(FindScannedFile(scan, "Game\\Bin\\missing.dll").file, nullptr);
    ASSERT_NE(FindScannedFile(scan, "TOP.TXT").file, nullptr);
    // A folder that does not exist is listed completely: its files are simply missing.
    ScanLookup gone = FindScannedFile(scan, "Gone\\file.txt");
    EXPECT_EQ(gone.file, nullptr);
    EXPECT_TRUE(gone.listedCompletely);
    EXPECT_TRUE(scan.unreadableFolders.empty());
}

TEST(ScanInstalledFiles, RefusesALinkedFolder) {
    twtest::TempDir dir;
    fs::create_directories(dir / "real");
    // The link leads to a real folder inside the same root, so the refusal comes from its being a
    // link, not from where it leads.
    fs::create_symlink(dir / "real", dir / "Game");
    try {
        ScanInstalledFiles(dir.path(), {"Game\\file.dat"});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Install path contains a link or junction.");
    }
}

TEST(CompareInstalledFiles, RefusesFullPathsOf220UnitsOrMore) {
    twtest::TempDir dir;
    const std::string listed = "TamblewickDemo\\a.dat";
    ProgressCallback none;
    // 219 is the longest total accepted and 220 the first refused.
    for (std::size_t total : {219u, 220u}) {
        // total = folder + "/" + listed path, in UTF-16 units; "é" is one unit, two bytes.
        const std::size_t used = dir.path().string().size() + 1 + 1 + listed.size();
        // Leaves room for the padding below, which needs at least the final two-byte character. A
        // very long temp path stops the test here.
        ASSERT_LT(used + 2, total);
        std::string name;
        while (used + name.size() < total - 1) name += "x";
        // With 50 units used and a total of 219, the loop adds 168 letters to reach 218 and this
        // character makes 219. The same path is 220 bytes, so a limit counted in bytes would
        // wrongly refuse it.
        name += "\xC3\xA9";  // one more unit
        // The folder is never created, so the one listed file is missing and the accepted case
        // returns its key.
        const fs::path folder = dir.path() / name;
        ProgressReporter reporter(none);
        UpdateRun run;
        run.folder = folder;
        // The run holds only a pointer, so the reporter is declared before it and outlives it.
        run.reporter = &reporter;
        run.full = true;
        run.thorough = true;
        run.manifest.files["tamblewickdemo\\a.dat"] = ManifestFile{listed, std::string(64, 'a'), 1};
        if (total < 220) {
            EXPECT_EQ(CompareInstalledFiles(run),
                      std::vector<std::string>{"tamblewickdemo\\a.dat"});
        } else {
            try {
                CompareInstalledFiles(run);
                ADD_FAILURE() << "no error at " << total;
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Choose a shorter install folder path.");
            }
        }
    }
}

}  // namespace
