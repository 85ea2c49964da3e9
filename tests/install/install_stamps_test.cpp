/*
 * Checks the stamps file .tw-install-stamps, which ties a path to a hash, a size and a last-write
 * time so that a file on disk can be matched without reading its contents. The first tests feed
 * text straight to ParseStamps; the later ones use a real folder, where WriteStamps makes the
 * file, ReadStamps parses it and StampMatches or StampMatchesFile compares the result. ReadStamps
 * turns damage and read errors into an empty map, while ParseStamps throws on a count too large.
 * The text given to RememberStampsText is state kept outside the folder, so its test forgets it
 * before ending.
 */
#include "install/install_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "install/folder_rules.h"
#include "platform/fs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;

// A hash is 64 lowercase hex digits, so a run of one letter is well formed. The files written
// below do not hash to these values: a stamp carries the hash it is given.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

TEST(ParseStampsTest, GoodLinesKeptBadLinesSkipped) {
    std::string text = kHashA + "\t10\t1000\tdata\\a.txt\n" +     // good
                       kHashB + "\t20\t2000\tdata\\b.txt\n" +     // good, replaced below
                       kHashA + "\t5\t9\tpath\twith\ttabs\r\n" +  // tabs and CR belong to the path
                       std::string(63, 'a') + "\t1\t1\tshort-hash\n" +    // first TAB at 63
                       kHashA + "x\t1\t1\tlong-hash\n" +                  // first TAB at 65
                       std::string(64, 'A') + "\t1\t1\tupper\n" +         //
                       kHashA + "\t1\t1\n" +                              // two TABs only
                       kHashA + "\t\t1\tno-size\n" +                      //
                       kHashA + "\t1234567890123456\t1\tsize16\n" +       //
                       kHashA + "\t1\t\tno-time\n" +                      //
                       kHashA + "\t1\t123456789012345678901\ttime21\n" +  //
                       kHashA + "\t-1\t1\tnegative\n" +                   //
                       kHashA + "\t30\t3000\tdata\\b.txt\n" +             // the later line wins
                       kHashA + "\t0\t18446744073709551615\tmax\n" +  // 20 digits within 64 bits
                       "\n" +                                         //
                       kHashA + "\t1\t1\tunfinished";                 // no LF: not a whole line
    StampMap s = ParseStamps(text);
    // Four keys remain: a.txt, b.txt (two lines, one key), the path with TABs, and max. The
    // 16-digit size and the 21-digit time are skipped for their length, unlike a 20-digit time
    // beyond 64 bits, which throws.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s.at("data\\a.txt").size, 10u);
    EXPECT_EQ(s.at("data\\a.txt").lastWrite, 1000u);
    EXPECT_EQ(s.at("data\\a.txt").sha256, kHashA);
    EXPECT_EQ(s.at("data\\b.txt").size, 30u);
    EXPECT_EQ(s.at("data\\b.txt").sha256, kHashA);
    EXPECT_EQ(s.count("path\twith\ttabs\r"), 1u);
    EXPECT_EQ(s.at("max").lastWrite, UINT64_MAX);
}

TEST(ParseStampsTest, APrefixKeepsOnlyThePathsBeginningWithIt) {
    // The third path is the prefix without its final backslash, so it must not count as inside the
    // folder. The prefix filters and is not cut off: the keys keep the full path.
    const std::string text = kHashA + "\t1\t2\ttamblewickdemo\\bin\\x64\\a.dll\n" + kHashA +
                             "\t3\t4\ttamblewickdemo\\data\\b.dat\n" + kHashA +
                             "\t5\t6\ttamblewickdemo\\bin\\x64\n";
    StampMap s = ParseStamps(text, "tamblewickdemo\\bin\\x64\\");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at("tamblewickdemo\\bin\\x64\\a.dll").lastWrite, 2u);
    EXPECT_EQ(s.at("tamblewickdemo\\bin\\x64\\a.dll").sha256, kHashA);
    EXPECT_EQ(ParseStamps(text).size(), 3u);
}

TEST(ParseStampsTest, CountBeyond64BitsDamagesTheWholeFile) {
    // 18446744073709551616 is UINT64_MAX + 1: its twenty digits pass the length check, but the
    // value overflows.
    std::string text = kHashA + "\t10\t1000\tgood\n" + kHashA + "\t1\t18446744073709551616\tx\n";
    EXPECT_THROW(ParseStamps(text), std::out_of_range);
    EXPECT_THROW(ParseStamps(text, "good"), std::out_of_range);  // also a path left out
    twtest::TempDir dir;
    twtest::WriteFile(dir / ".tw-install-stamps", text);
    // ReadStamps catches what ParseStamps throws and gives up the good first line too, so a caller
    // sees no stamps rather than an exception.
    EXPECT_TRUE(ReadStamps(dir.path()).empty());
}

TEST(StampsFileTest, WriteReadAndMatch) {
    twtest::TempDir dir;
    // The key is the folded path the map is looked up by, rel the place on disk in its real letter
    // case. The first two entries earn a stamp, the empty file included; the other four are
    // volatile: settings, cache and generated shaders.
    struct File {
        std::string key, rel, body;
    } files[] = {
        {"tamblewickdemo\\bin\\x64\\game.exe", "TamblewickDemo/Bin/x64/game.exe", "exe"},
        {"tamblewickdemo\\data\\empty.dat", "TamblewickDemo/Data/empty.dat", ""},
        {"appsettings.ini", "AppSettings.ini", "settings"},
        {"tamblewickdemo\\cache\\c.bin", "TamblewickDemo/Cache/c.bin", "cache"},
        {"tamblewickdemo\\data\\shaders\\generated\\s.fx",
         "TamblewickDemo/Data/Shaders/Generated/s.fx", "fx"},
        {"tamblewickdemo\\bin\\appsettings.ini", "TamblewickDemo/Bin/appsettings.ini", "s"},
    };
    std::vector<StampSource> sources;
    for (const auto& f : files) {
        twtest::WriteFile(dir / f.rel, f.body);
        std::string listed = f.rel;
        std::replace(listed.begin(), listed.end(), '/', '\\');
        sources.push_back({f.key, listed, kHashA});
    }
    sources.push_back({"tamblewickdemo\\missing.dat", "TamblewickDemo\\missing.dat", kHashA});
    fs::create_directories(dir / "TamblewickDemo/Folder");
    sources.push_back({"tamblewickdemo\\folder", "TamblewickDemo\\Folder", kHashA});

    WriteStamps(dir.path(), sources);
    EXPECT_FALSE(fs::exists(dir / ".tw-install-stamps.tmp"));
    StampMap s = ReadStamps(dir.path());
    ASSERT_EQ(s.size(), 2u);  // volatile, missing and folder entries are left out
    std::uint64_t size = 0, lastWrite = 0;
    ASSERT_TRUE(GetFileFacts(dir / files[0].rel, size, lastWrite));
    EXPECT_EQ(s.at(files[0].key).size, 3u);
    EXPECT_EQ(s.at(files[0].key).lastWrite, lastWrite);
    EXPECT_EQ(s.at(files[1].key).size, 0u);

    const fs::path exe = dir / files[0].rel;
    EXPECT_TRUE(StampMatchesFile(s, files[0].key, exe, kHashA));
    EXPECT_TRUE(StampMatches(s, files[0].key, kHashA, size, lastWrite));
    EXPECT_FALSE(StampMatches(s, files[0].key, kHashA, size + 1, lastWrite));
    EXPECT_FALSE(StampMatches(s, files[0].key, kHashA, size, lastWrite + 1));
    EXPECT_FALSE(StampMatchesFile(s, files[0].key, exe, kHashB));  // listed hash changed
    EXPECT_FALSE(StampMatchesFile(s, "tamblewickdemo\\other", exe, kHashA));
    // This key has a stamp of size 0 while the path has no file, so a missing file must not pass
    // for an empty one.
    EXPECT_FALSE(StampMatchesFile(s, files[1].key, dir / "TamblewickDemo/gone", kHashA));
    // Touched: same size, new last-write time.
    fs::last_write_time(exe, fs::last_write_time(exe) + std::chrono::seconds(5));
    EXPECT_FALSE(StampMatchesFile(s, files[0].key, exe, kHashA));

    // An empty list still writes an empty file, which reads as no stamps.
    WriteStamps(dir.path(), {});
    EXPECT_TRUE(fs::exists(dir / ".tw-install-stamps"));
    EXPECT_EQ(fs::file_size(dir / ".tw-install-stamps"), 0u);
    EXPECT_TRUE(ReadStamps(dir.path()).empty());

    DeleteStamps(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".tw-install-stamps"));
    EXPECT_NO_THROW(DeleteStamps(dir.path()));  // missing: ignored
}

TEST(StampsFileTest, ARememberedTextServesOnlyAFileThatHoldsIt) {
    twtest::TempDir dir;
    const std::string bin = "tamblewickdemo\\bin\\x64\\";
    const std::string exe = bin + "game.exe";
    const std::string text =
        kHashA + "\t3\t100\t" + exe + "\n" + kHashA + "\t4\t200\ttamblewickdemo\\data\\a.dat\n";
    // Remembering takes the text and the prefix but no folder, so ReadStamps must still look for
    // the file in the folder it is asked about.
    RememberStampsText(std::make_shared<const std::string>(text), bin);
    EXPECT_TRUE(ReadStamps(dir.path(), bin).empty());  // no file yet

    const fs::path file = dir / ".tw-install-stamps";
    twtest::WriteFile(file, text);
    StampMap s = ReadStamps(dir.path(), bin);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at(exe).size, 3u);
    EXPECT_EQ(s.at(exe).lastWrite, 100u);
    EXPECT_EQ(ReadStamps(dir.path()).size(), 2u);  // another prefix reads the file

    // The file as it is wins: another count of the same length, a line more, a line less, a
    // count beyond 64 bits (the whole file damaged).
    std::string changed = text;
    // The hash fills indexes 0 to 63 and a TAB sits at 64, so index 65 is the single digit of the
    // first size: 3 becomes 7 and the length stays. Comparing lengths would miss this change.
    changed[65] = '7';
    const std::string exe2 = bin + "other.exe";
    const struct {
        std::string body;
        std::size_t stamps;
    } cases[] = {
        {changed, 1},
        {text + kHashA + "\t5\t300\t" + exe2 + "\n", 2},
        {text.substr(0, text.find('\n') + 1), 1},
        {text + kHashA + "\t5\t99999999999999999999\t" + exe2 + "\n", 0},
    };
    for (const auto& c : cases) {
        twtest::WriteFile(file, c.body);
        EXPECT_EQ(ReadStamps(dir.path(), bin).size(), c.stamps) << c.body;
    }
    // The changed text gives one stamp under the prefix, just as the remembered one does, so the
    // count in the loop cannot tell them apart; the size 7 can.
    twtest::WriteFile(file, changed);
    EXPECT_EQ(ReadStamps(dir.path(), bin).at(exe).size, 7u);

    // Forgotten, the same text is read and parsed as any.
    ForgetRememberedStamps();
    twtest::WriteFile(file, text);
    EXPECT_EQ(ReadStamps(dir.path(), bin).at(exe).size, 3u);
}

TEST(StampsFileTest, TroubleMeansNoStamps) {
    twtest::TempDir dir;
    EXPECT_TRUE(ReadStamps(dir.path()).empty());  // missing
    twtest::WriteFile(dir / "real/.tw-install-stamps", kHashA + "\t1\t1\tx\n");
    // Shows that the folder has a readable stamp, so the empty answers below come from the link
    // and the read error.
    EXPECT_EQ(ReadStamps(dir / "real").size(), 1u);
    fs::create_directory_symlink(dir / "real", dir / "linked");
    EXPECT_TRUE(ReadStamps(dir / "linked").empty());  // the link check is caught
    {
        twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
            return op == twplatform::FsOp::Read ? EIO : 0;
        });
        EXPECT_TRUE(ReadStamps(dir / "real").empty());
    }
    // Writing below a link passes the link text on; a failed write is silent and cleans up.
    EXPECT_THROW(WriteStamps(dir / "linked", {}), std::runtime_error);
    EXPECT_THROW(DeleteStamps(dir / "linked"), std::runtime_error);
    for (twplatform::FsOp failing :
         {twplatform::FsOp::OpenWrite, twplatform::FsOp::Write, twplatform::FsOp::Move}) {
        // Each pass breaks one step of writing: opening the temporary file, filling it, or moving
        // it over the old one.
        twplatform::ScopedFsFaultHook hook(
            [&](twplatform::FsOp op, const fs::path&) { return op == failing ? ENOSPC : 0; });
        EXPECT_NO_THROW(WriteStamps(dir / "real", {}));
        EXPECT_FALSE(fs::exists(dir / "real/.tw-install-stamps.tmp"));
        // The new list is empty, so the one stamp found is the old file's; a write that got
        // through would leave none.
        EXPECT_EQ(ReadStamps(dir / "real").size(), 1u);
    }
}

}  // namespace
