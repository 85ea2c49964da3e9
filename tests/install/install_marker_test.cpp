/*
 * These tests cover the marker's tab-separated text of headers and rows, and its way to disk and
 * back. ParseInstallManifest turns text into an InstallManifest whose rows are keyed by lower-case
 * path, the Compose functions produce text that the parser has to accept, and WriteInstallMarker,
 * or staging followed by placing, puts text into .tw-install-manifest. Reads may be served from a
 * remembered text or parse, so several tests compare them with a fresh parse or change the file
 * between reads. Refusals are compared by their full text, which also fixes the order of the
 * checks.
 */
#include "install/install_marker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/path_rules.h"
#include "platform/fs.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::ErrorOf;

// Two valid hashes, lower-case and 64 characters long, that differ so a test can tell the
// launcher's hash from a row's, or a changed row from an unchanged one.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
// A marker has to list these files, so the accepted texts below include RequiredRows(). The order
// matters too: tests cut off or change the last row and expect it to be kRequired[3].
const char* const kRequired[] = {
    "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe",
    "TamblewickDemo\\Bin\\x64\\d3dx9_42.dll",
    "TamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll",
    "TamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll",
};

// Builds one row as hash, TAB, cabinet, TAB, path, LF. Nothing is checked here, which lets the
// refusal tests build broken rows with the same helper.
std::string Row(const std::string& cabinet, const std::string& path,
                const std::string& hash = kHashB) {
    return hash + "\t" + cabinet + "\t" + path + "\n";
}

// Gives the required files the cabinets r0.cab to r3.cab. Refusal cases reuse r0.cab, in either
// case, to force a clash. Each row carries kHashB, so the last kHashB in the result marks the
// start of the r3.cab row.
std::string RequiredRows() {
    std::string rows;
    int i = 0;
    for (const char* p : kRequired) rows += Row("r" + std::to_string(i++) + ".cab", p);
    return rows;
}

// Headers may stand before, between and after the rows, and an unknown one such as #other is
// passed over.
TEST(ParseInstallManifestTest, HeadersAndRows) {
    InstallManifest m;
    // A value already in the object has to give way to the parsed one.
    m.build = "stale";
    ParseInstallManifest(m, "#serial\t9\n#other\tanything at all\n" + RequiredRows() +
                                "#build\told\n#launcher\t" + kHashA + "\n#build\t2.0-b\n" +
                                Row("x.cab", "Data\\Mixed Case.TXT"));
    EXPECT_EQ(m.build, "2.0-b");  // the later header wins
    EXPECT_EQ(m.serial, 9u);
    EXPECT_EQ(m.launcherSha256, kHashA);
    ASSERT_EQ(m.files.size(), 5u);
    // The key is the path in lower case, while the entry keeps the path as it was written.
    const InstallEntry& e = m.files.at("data\\mixed case.txt");
    EXPECT_EQ(e.path, "Data\\Mixed Case.TXT");
    EXPECT_EQ(e.sha256, kHashB);
    EXPECT_EQ(e.cabinetName, "x.cab");
}

// Headers are optional. Without them the strings are empty and the serial is 0.
TEST(ParseInstallManifestTest, NoHeadersGiveDefaults) {
    InstallManifest m;
    ParseInstallManifest(m, RequiredRows());
    EXPECT_EQ(m.build, "");
    EXPECT_EQ(m.serial, 0u);
    EXPECT_EQ(m.launcherSha256, "");
    EXPECT_EQ(m.files.size(), 4u);
}

TEST(ParseInstallManifestTest, LineEnds) {
    std::string lf = "#build\tb\n" + RequiredRows();
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The shortened texts drop the final LF, the final CR LF, and only the LF of a final CR LF.
    // The last of these ends in a lone CR, which must not become part of the path.
    for (const std::string& text :
         {lf, crlf, lf.substr(0, lf.size() - 1), crlf.substr(0, crlf.size() - 2),
          crlf.substr(0, crlf.size() - 1)}) {
        InstallManifest m;
        ParseInstallManifest(m, text);
        EXPECT_EQ(m.build, "b");
        EXPECT_EQ(m.files.size(), 4u);
        // This is the last row, where a CR left over from a cut line end would show.
        EXPECT_EQ(m.files.at("tamblewickdemo\\bin\\x64\\d3dcompiler_47.dll").path, kRequired[3]);
    }
}

// Texts that break two rules fix the order of the checks within a row: path, then hash, then
// cabinet, then reuse of a path. For example, path "A/b" with a hash of 64 X characters is
// reported as a bad path, and r0.cab used again with a required path as a bad cabinet.
TEST(ParseInstallManifestTest, Refusals) {
    const std::string header = "Installer manifest has an invalid header.";
    const std::string row = "Installer manifest has an invalid path or row.";
    const std::string hash = "Installer manifest has an invalid SHA-256 hash.";
    // Cabinet names have to be unique regardless of case: R0.CAB clashes with the r0.cab of the
    // required rows.
    const std::string cabinet = "Installer manifest has an invalid or duplicate cabinet name.";
    // Reserved names match in any case too, as "Play Tamblewick.EXE" and ".TW-install-stamps"
    // show.
    const std::string reserved = "Installer manifest uses a reserved path.";
    const std::string duplicate = "Installer manifest contains duplicate paths.";
    // Given when there is no row at all, for an empty text or headers alone. A lone LF counts as
    // an empty row and gets the row text instead.
    const std::string empty = "Installer manifest is empty.";
    // The last case cuts the required rows at the final kHashB, which drops r3.cab and leaves
    // three of the four files.
    const std::string missing = "Installer manifest is missing a required game file.";
    // Most broken texts are joined to these complete rows, so that a missing required file cannot
    // be the reason for the refusal.
    const std::string good = RequiredRows();
    struct Case {
        std::string name, text, error;
    } cases[] = {
        {"good", good, ""},
        {"empty text", "", empty},
        {"headers only", "#build\tb\n#serial\t1\n", empty},
        {"final LF only", "\n", row},
        {"build without TAB", "#build\n" + good, header},
        {"build empty", "#build\t\n" + good, header},
        {"build underscore", "#build\tb_1\n" + good, header},
        {"serial 16 digits", "#serial\t1234567890123456\n" + good, header},
        {"serial negative", "#serial\t-1\n" + good, header},
        {"launcher upper", "#launcher\t" + std::string(64, 'A') + "\n" + good, header},
        {"launcher short", "#launcher\t" + std::string(63, 'a') + "\n" + good, header},
        {"header after rows", good + "#serial\tx\n", header},
        {"empty line between rows", Row("a", "A.txt") + "\n" + good, row},
        {"empty line CRLF", good + "\r\n" + Row("a", "A.txt"), row},
        {"first TAB early", std::string(63, 'b') + "\tc\tA.txt\n" + good, row},
        {"first TAB late", std::string(65, 'b') + "\tc\tA.txt\n" + good, row},
        {"one TAB", kHashB + "\tA.txt\n" + good, row},
        {"third TAB", kHashB + "\tc\tA\t.txt\n" + good, row},
        {"unsafe path", Row("c", "A/b.txt") + good, row},
        {"device path", Row("c", "Data\\COM1") + good, row},
        {"empty path", Row("c", "") + good, row},
        {"path checked before hash", Row("c", "A/b", std::string(64, 'X')) + good, row},
        {"upper hash", Row("c", "A.txt", std::string(64, 'B')) + good, hash},
        {"hash checked before cabinet", Row("", "A.txt", std::string(64, 'g')) + good, hash},
        {"cabinet empty", Row("", "A.txt") + good, cabinet},
        {"cabinet backslash", Row("d\\c.cab", "A.txt") + good, cabinet},
        {"cabinet unsafe", Row("c:ab", "A.txt") + good, cabinet},
        {"cabinet case twin", Row("R0.CAB", "A.txt") + good, cabinet},
        {"cabinet checked before path reuse", Row("r0.cab", kRequired[0]) + good, cabinet},
        {"reserved launcher", Row("c", "Play Tamblewick.EXE") + good, reserved},
        {"reserved state", Row("c", ".TW-install-stamps") + good, reserved},
        {"duplicate by case", Row("c1", "a.TXT") + Row("c2", "A.txt") + good, duplicate},
        {"duplicate after rows out of order",
         Row("c1", "B.txt") + Row("c2", "C.txt") + Row("c3", "A.txt") + Row("c4", "b.TXT") + good,
         duplicate},
        {"cabinet twin after rows out of order",
         Row("m.cab", "X1") + Row("a.cab", "X2") + Row("M.CAB", "X3") + good, cabinet},
        {"rows out of order without twins",
         Row("m.cab", "X3") + Row("a.cab", "X1") + Row("z.cab", "X2") + good, ""},
        {"missing required", RequiredRows().substr(0, RequiredRows().rfind(kHashB)), missing},
    };
    // Keeping fewer rows never skips a check.
    const MarkerRows keeps[] = {MarkerRows::All(), MarkerRows::None(),
                                MarkerRows::Below("tamblewickdemo\\bin\\x64\\")};
    for (const auto& c : cases) {
        for (const MarkerRows& keep : keeps) {
            InstallManifest m;
            EXPECT_EQ(ErrorOf([&] { ParseInstallManifest(m, c.text, keep); }), c.error)
                << c.name << " (keeping " << (keep.none ? "no rows" : keep.prefix) << ")";
        }
    }
}

// A large marker is checked in parts side by side: the headers and rows come out as from a
// parse in order, and a refusal in any part, a path or cabinet repeated across parts, or rows
// out of order give the texts of a parse in order.
TEST(ParseInstallManifestTest, LargeMarkersGiveTheOutcomeOfAParseInOrder) {
    std::string rows;
    // Yields 60 folders of 500 files, d000 to d059. Row 29999 falls into 29999 / 500 = 59 and
    // becomes Data\d059\F29999.bin, which is 20 characters and fits the buffer.
    for (int k = 0; k < 30000; ++k) {
        char path[64];
        std::snprintf(path, sizeof path, "Data\\d%03d\\F%05d.bin", k / 500, k);
        rows += Row(MarkerCabinetName(static_cast<std::size_t>(k)), path);
    }
    // Each row takes 64 + 1 + 10 + 1 + 20 + 1 = 97 bytes, about 2.9 million in all against the
    // 1048576 asked for. If the rows are ever made fewer or shorter, this stops the test before it
    // loses the size it depends on.
    ASSERT_GT(rows.size(), 4u * 262144);
    const std::string text = "#build\tb1\n#serial\t3\n" + rows + RequiredRows() + "#serial\t4\n";
    for (const MarkerRows& keep :
         {MarkerRows::All(), MarkerRows::None(), MarkerRows::Below("data\\d059\\")}) {
        InstallManifest m;
        ParseInstallManifest(m, text, keep);
        EXPECT_EQ(m.build, "b1");
        EXPECT_EQ(m.serial, 4u);  // the later header wins, in the last part
        // 30004 is the 30000 generated rows plus the four required ones. Folder d059 holds rows
        // 29500 to 29999, which makes 500.
        const std::size_t expected = keep.none ? 0 : keep.prefix.empty() ? 30004 : 500;
        ASSERT_EQ(m.files.size(), expected);
        if (expected == 30004) {
            EXPECT_EQ(m.files.at("data\\d000\\f00000.bin").cabinetName, "000000.bin");
            EXPECT_EQ(m.files.at("data\\d059\\f29999.bin").path, "Data\\d059\\F29999.bin");
        }
    }
    // The first row with its LF. Moving it to the end puts the rows out of order without changing
    // which rows there are.
    const std::string first = rows.substr(0, rows.find('\n') + 1);
    // The added rows each repeat one thing from row 7 in another case. The first repeats its path
    // under the unused cabinet 999999.bin, the second its cabinet with an unused path, so only the
    // intended check can refuse them. The reordered text also lacks the required files, yet the
    // bad row is what gets reported.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {text + "bad row\n", "Installer manifest has an invalid path or row."},
        {text + Row("999999.bin", "data\\D000\\f00007.BIN"),
         "Installer manifest contains duplicate paths."},
        {text + Row("000007.BIN", "Data\\e.bin"),
         "Installer manifest has an invalid or duplicate cabinet name."},
        {text + "#serial\tx\n", "Installer manifest has an invalid header."},
        {rows.substr(first.size()) + first + "bad row\n",
         "Installer manifest has an invalid path or row."},
        {rows, "Installer manifest is missing a required game file."},
    };
    for (const auto& c : cases) {
        InstallManifest m;
        EXPECT_EQ(ErrorOf([&] { ParseInstallManifest(m, c.text, MarkerRows::None()); }), c.error);
    }
    // Rows out of order are still read.
    InstallManifest reordered;
    ParseInstallManifest(reordered, rows.substr(first.size()) + RequiredRows() + first);
    EXPECT_EQ(reordered.files.size(), 30004u);
}

TEST(ParseInstallManifestTest, KeepsOnlyTheAskedRows) {
    // One row lies outside the game folder, and the last one is inside it but written in capitals.
    const std::string text = "#build\tb7\n#serial\t7\n" + Row("x.cab", "Data\\A.txt") +
                             RequiredRows() + Row("y.cab", "TAMBLEWICKDEMO\\BIN\\extra.dat");
    InstallManifest none;
    // Headers are read even when no row is kept.
    ParseInstallManifest(none, text, MarkerRows::None());
    EXPECT_EQ(none.build, "b7");
    EXPECT_EQ(none.serial, 7u);
    EXPECT_TRUE(none.files.empty());

    InstallManifest bin;
    // The prefix is given in lower case, and rows match it by their lower-case key, so
    // TAMBLEWICKDEMO\BIN counts.
    ParseInstallManifest(bin, text, MarkerRows::Below("tamblewickdemo\\bin\\"));
    ASSERT_EQ(bin.files.size(), 5u);  // the four required files and extra.dat, any case
    EXPECT_EQ(bin.files.at("tamblewickdemo\\bin\\extra.dat").path,
              "TAMBLEWICKDEMO\\BIN\\extra.dat");
    EXPECT_EQ(bin.files.count("data\\a.txt"), 0u);
}

TEST(ComposeInstallMarkerTest, EngineMarkerReadsBack) {
    twtest::TempDir dir;
    fs::create_directories(dir / ".tw-update");
    UpdateManifest um;
    for (const char* p : kRequired) um.files.emplace(FoldAscii(p), ManifestFile{p, kHashB, 1});
    // This key sorts before the tamblewickdemo ones, so its row comes first and gets the cabinet
    // 000000.bin.
    um.files.emplace("appsettings.ini", ManifestFile{"AppSettings.ini", kHashA, 2});
    std::vector<const ManifestFile*> rows;
    // The pointers refer to entries inside um.files, so um has to stay alive and unchanged until
    // the marker is composed.
    for (const auto& [key, f] : um.files) rows.push_back(&f);
    std::string text = ComposeInstallMarker("1.0-b", 12, kHashA, rows);
    EXPECT_EQ(text.substr(0, 10), "#build\t1.0");
    EXPECT_NE(text.find("\n#serial\t12\n#launcher\t" + kHashA + "\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    WriteInstallMarker(dir.path(), dir / ".tw-update", text);
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-install-manifest"), text);
    // A successful write moves the temporary into place and leaves none behind.
    EXPECT_FALSE(fs::exists(dir / ".tw-update/marker.tmp"));

    InstallManifest m;
    ReadInstallMarker(m, dir.path());
    EXPECT_EQ(m.build, "1.0-b");
    EXPECT_EQ(m.serial, 12u);
    EXPECT_EQ(m.launcherSha256, kHashA);
    ASSERT_EQ(m.files.size(), 5u);
    // Cabinet names are numbered by row position. Both containers are walked in key order, so the
    // k-th entry read back has to carry the k-th number.
    size_t k = 0;
    for (const auto& [key, e] : m.files) {
        EXPECT_EQ(e.cabinetName, MarkerCabinetName(k++));
        EXPECT_EQ(e.path, um.files.at(key).path);
    }
    EXPECT_EQ(m.files.begin()->second.cabinetName, "000000.bin");
    // Six digits are the least width, not a limit: 0 gives 000000.bin, while a longer number is
    // written out in full.
    EXPECT_EQ(MarkerCabinetName(1234567), "1234567.bin");
}

// Composing from an old marker replaces the launcher's hash, here kHashA by kHashB, and carries
// over build, serial and rows with their cabinet names.
TEST(ComposeInstallMarkerTest, LauncherFirstKeepsOldBuildSerialAndRows) {
    InstallManifest old;
    ParseInstallManifest(old,
                         "#build\tb7\n#serial\t7\n#launcher\t" + kHashA + "\n" + RequiredRows());
    InstallManifest m;
    ParseInstallManifest(m, ComposeLauncherFirstMarker(old, kHashB));
    EXPECT_EQ(m.build, "b7");
    EXPECT_EQ(m.serial, 7u);
    EXPECT_EQ(m.launcherSha256, kHashB);
    ASSERT_EQ(m.files.size(), old.files.size());
    for (const auto& [key, e] : old.files) {
        EXPECT_EQ(m.files.at(key).path, e.path);
        EXPECT_EQ(m.files.at(key).cabinetName, e.cabinetName);
    }
    // An old marker without a build writes none.
    ParseInstallManifest(old, RequiredRows());
    std::string text = ComposeLauncherFirstMarker(old, kHashB);
    // The old object held build b7 and serial 7 from the first parse, so this also shows that
    // parsing a text without headers resets both. No #build line is written, while the serial is
    // written even when it is 0.
    EXPECT_EQ(text.substr(0, 10), "#serial\t0\n");
}

TEST(ReadInstallMarkerTest, UnreadableMarkers) {
    // One text covers every way in which the bytes cannot be obtained: no file, an empty one, a
    // folder, one too large, or a failing read.
    const std::string cannot = "Cannot read installation marker.";
    twtest::TempDir dir;
    InstallManifest m;
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir.path()); }), cannot);  // missing
    twtest::WriteFile(dir / ".tw-install-manifest", "");
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir.path()); }), cannot);  // empty
    fs::remove(dir / ".tw-install-manifest");
    fs::create_directory(dir / ".tw-install-manifest");
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir.path()); }), cannot);  // a folder
    fs::remove(dir / ".tw-install-manifest");
    {
        // One byte over 64 MiB (sparse, so the test stays cheap).
        twtest::WriteFile(dir / ".tw-install-manifest", "");
        // 67108865 is 64 * 1024 * 1024 + 1.
        fs::resize_file(dir / ".tw-install-manifest", 67108865);
        EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir.path()); }), cannot);
    }
    // Fails only reads of the marker itself. The write that follows still goes through.
    twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& p) {
        return op == twplatform::FsOp::Read && p.filename() == ".tw-install-manifest" ? EIO : 0;
    });
    // The content is valid, so only the injected read error can cause the refusal.
    twtest::WriteFile(dir / ".tw-install-manifest", RequiredRows());
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir.path()); }), cannot);  // read fails
}

TEST(ReadInstallMarkerTest, ParseTextAndLinksPassOn) {
    twtest::TempDir dir;
    InstallManifest m;
    twtest::WriteFile(dir / "real/.tw-install-manifest", RequiredRows());
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir / "real"); }), "");
    // A refusal by the parser reaches the caller with its own text, not as the general "Cannot
    // read" one.
    twtest::WriteFile(dir / "real/.tw-install-manifest", "#build\n" + RequiredRows());
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir / "real"); }),
              "Installer manifest has an invalid header.");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    // The marker behind this link still has the broken header written above. Getting the link text
    // shows that the path is checked before the content is parsed.
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir / "linked"); }),
              "Install path contains a link or junction.");
    fs::create_directory(dir / "other");
    // Here the folder is real and the marker alone is a link, which is refused in the same way.
    fs::create_symlink(dir / "real/.tw-install-manifest", dir / "other/.tw-install-manifest");
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(m, dir / "other"); }),
              "Install path contains a link or junction.");
}

// A read that keeps no rows or the executable folder's rows may take the outcome of an
// earlier parse of the same text; it must equal a fresh parse, and never outlive a change.
void ExpectSameMarker(const InstallManifest& got, const InstallManifest& want) {
    EXPECT_EQ(got.build, want.build);
    EXPECT_EQ(got.serial, want.serial);
    EXPECT_EQ(got.launcherSha256, want.launcherSha256);
    ASSERT_EQ(got.files.size(), want.files.size());
    for (const auto& [key, entry] : want.files) {
        // Leaves this helper at the first missing key, before at() is called with it. The calling
        // test still carries on.
        ASSERT_EQ(got.files.count(key), 1u) << key;
        EXPECT_EQ(got.files.at(key).path, entry.path);
        EXPECT_EQ(got.files.at(key).sha256, entry.sha256);
        EXPECT_EQ(got.files.at(key).cabinetName, entry.cabinetName);
    }
}

// The rows of a checked text built without checking them again are the rows of a full parse:
// headers anywhere (the later one winning, unknown ones left), either line end, rows out of
// order, no line end at the end; and later reads of the same text are served from them.
TEST(CheckedMarkerListsPathBelowTest, FindsAPathOfAnyCaseBeginningWithAPrefix) {
    const std::string text = "#build\tb\n" + RequiredRows() +
                             Row("s.cab", "TamblewickDemo\\Content\\Stonemark\\Map.pak") +
                             Row("t.cab", "Data\\TamblewickDemo\\Content\\Mossling\\x");
    const std::string_view stonemark[] = {"tamblewickdemo\\content\\stonemark\\"};
    // The Mossling prefix does occur in the text, but inside a path that begins with Data, so a
    // plain search for the substring would answer wrongly. The second prefix occurs nowhere.
    const std::string_view mossling[] = {"tamblewickdemo\\content\\mossling\\",
                                         "tamblewickdemo\\content\\ui\\"};
    EXPECT_TRUE(CheckedMarkerListsPathBelow(text, stonemark));
    EXPECT_FALSE(CheckedMarkerListsPathBelow(text, mossling));  // only further down a path
    // A text without rows simply answers false here, although ParseInstallManifest would refuse it
    // as empty.
    EXPECT_FALSE(CheckedMarkerListsPathBelow("#build\tb\n", stonemark));
}

TEST(BuildCheckedMarkerRowsTest, GivesWhatAFullParseGives) {
    std::string crlf;
    for (char c : "#build\tb\n" + RequiredRows() + Row("Cabinet 7.cab", "Data\\x.txt")) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The first text has headers scattered among the rows, the second uses CR LF and a cabinet
    // name with a space, and the third has rows out of order and ends in a header without a line
    // end.
    const std::vector<std::string> texts = {
        "#serial\t9\n#other\tanything at all\n" + RequiredRows() + "#build\told\n#launcher\t" +
            kHashA + "\n#build\t2.0-b\n" + Row("x.cab", "Data\\Mixed Case.TXT"),
        crlf,
        Row("z.cab", "Data\\Z.bin", kHashA) + Row("a.cab", "Data\\A.bin") + RequiredRows() +
            "#serial\t3",
    };
    twtest::TempDir dir;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        InstallManifest headers;
        // This runs all the checks while keeping no rows. It has to come first, because
        // BuildCheckedMarkerRows expects a text that has already passed them.
        ParseInstallMarker(headers, text, MarkerRows::None());
        InstallManifest built;
        BuildCheckedMarkerRows(built, text);
        InstallManifest parsed;
        ParseInstallManifest(parsed, text);
        ExpectSameMarker(built, parsed);

        // The same file is overwritten for each text, so a read that still served the previous
        // text would differ from the direct parse below.
        twtest::WriteFile(dir / ".tw-install-manifest", text);
        InstallManifest read;
        ReadInstallMarker(read, dir.path(), MarkerRows::Below(kExecutableFolderPrefix));
        InstallManifest quick;
        ParseInstallManifest(quick, text, MarkerRows::Below(kExecutableFolderPrefix));
        ExpectSameMarker(read, quick);
    }
}

// Each round starts with one kind of read, which may leave a parse behind, and then asks for
// smaller sets of rows. The results have to match a direct parse whichever read came first.
TEST(ReadInstallMarkerTest, ARememberedParseEqualsAFreshOneAndFollowsChanges) {
    twtest::TempDir dir;
    const fs::path marker = dir / ".tw-install-manifest";
    const std::string text = "#build\tb7\n#serial\t7\n#launcher\t" + kHashA + "\n" +
                             Row("x.cab", "Data\\A.txt") + RequiredRows();
    const struct {
        const char* name;
        MarkerRows first;
    } firsts[] = {{"all", MarkerRows::All()},
                  {"executable folder", MarkerRows::Below(kExecutableFolderPrefix)}};
    for (const auto& c : firsts) {
        twtest::WriteFile(marker, text);
        InstallManifest first;
        ReadInstallMarker(first, dir.path(), c.first);
        // The last prefix ends in the middle of a file name. It picks three of the four required
        // files, d3dx9_42.dll and the two D3DCompiler ones, so a remembered set of rows still has
        // to be filtered.
        for (const MarkerRows& keep :
             {MarkerRows::None(), MarkerRows::Below(kExecutableFolderPrefix),
              MarkerRows::Below("tamblewickdemo\\bin\\x64\\d3d")}) {
            InstallManifest again;
            ReadInstallMarker(again, dir.path(), keep);
            InstallManifest fresh;
            ParseInstallManifest(fresh, text, keep);
            EXPECT_EQ(again.build, fresh.build) << c.name;
            EXPECT_EQ(again.serial, fresh.serial) << c.name;
            EXPECT_EQ(again.launcherSha256, fresh.launcherSha256) << c.name;
            ASSERT_EQ(again.files.size(), fresh.files.size()) << c.name;
            for (const auto& [key, entry] : fresh.files) {
                ASSERT_EQ(again.files.count(key), 1u) << key;
                EXPECT_EQ(again.files.at(key).path, entry.path);
                EXPECT_EQ(again.files.at(key).sha256, entry.sha256);
                EXPECT_EQ(again.files.at(key).cabinetName, entry.cabinetName);
            }
        }
        // Another hash in one row, and then a damaged row: each read sees the file as it is.
        std::string changed = text;
        // The last kHashB belongs to D3DCompiler_47.dll. The new hash is just as long, so the file
        // keeps its size and the size alone cannot reveal the change.
        changed.replace(changed.rfind(kHashB), 64, kHashA);
        twtest::WriteFile(marker, changed);
        InstallManifest after;
        ReadInstallMarker(after, dir.path(), MarkerRows::Below(kExecutableFolderPrefix));
        EXPECT_EQ(after.files.at("tamblewickdemo\\bin\\x64\\d3dcompiler_47.dll").sha256, kHashA);
        twtest::WriteFile(marker, changed + "bad row\n");
        // Reading twice shows that a refusal is repeated, and that a second read does not fall
        // back to the good text read earlier.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(after, dir.path(), MarkerRows::None()); }),
                      "Installer manifest has an invalid path or row.");
        }
    }
}

TEST(ReadInstallMarkerTest, ATextRememberedWholeServesOnlyAFileThatHoldsIt) {
    twtest::TempDir dir;
    const fs::path marker = dir / ".tw-install-manifest";
    const std::string text = "#build\tb7\n#serial\t7\n#launcher\t" + kHashA + "\n" +
                             Row("x.cab", "Data\\A.txt") + RequiredRows();
    const std::string exe = "tamblewickdemo\\bin\\x64\\d3dcompiler_47.dll";
    const MarkerRows quick = MarkerRows::Below(kExecutableFolderPrefix);
    // The text is handed over before any marker exists. It may save work in a later read but must
    // never stand in for the file, so the next read still fails.
    RememberMarkerText(std::make_shared<const std::string>(text));
    InstallManifest read;
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(read, dir.path(), quick); }),
              "Cannot read installation marker.");  // no file yet

    twtest::WriteFile(marker, text);
    ReadInstallMarker(read, dir.path(), quick);
    EXPECT_EQ(read.build, "b7");
    // The four required files. Data\A.txt lies outside the executable folder and is not kept.
    EXPECT_EQ(read.files.size(), 4u);
    EXPECT_EQ(read.files.at(exe).sha256, kHashB);

    // The file as it is wins: another hash of the same length, a row more, a row less.
    std::string changed = text;
    // Replaces the hash of the last required row with one of equal length, so the text differs
    // from the remembered one while its size does not.
    changed.replace(changed.rfind(kHashB), 64, kHashA);
    twtest::WriteFile(marker, changed);
    ReadInstallMarker(read, dir.path(), quick);
    EXPECT_EQ(read.files.at(exe).sha256, kHashA);
    twtest::WriteFile(marker, text + Row("y.cab", "TamblewickDemo\\Bin\\x64\\More.dll"));
    ReadInstallMarker(read, dir.path(), quick);
    // The added More.dll lies in the executable folder, so it joins the four required files.
    EXPECT_EQ(read.files.size(), 5u);
    // Cuts the text where the r3.cab row begins, leaving a correct beginning of the remembered
    // text that lacks one required file.
    twtest::WriteFile(marker, text.substr(0, text.rfind(Row("r3.cab", kRequired[3]))));
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(read, dir.path(), quick); }),
              "Installer manifest is missing a required game file.");

    // A link in its place is refused as ever.
    twtest::WriteFile(dir / "real", text);
    fs::remove(marker);
    // The link leads to exactly the remembered bytes, so matching content must not be enough to
    // accept it.
    fs::create_symlink(dir / "real", marker);
    EXPECT_FALSE(ErrorOf([&] { ReadInstallMarker(read, dir.path(), quick); }).empty());
    fs::remove(marker);

    // A text that does not parse is remembered with its refusal.
    RememberMarkerText(std::make_shared<const std::string>(text + "bad row\n"));
    twtest::WriteFile(marker, text + "bad row\n");
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(read, dir.path(), quick); }),
              "Installer manifest has an invalid path or row.");
    // With nothing remembered any more, the same refusal has to come from reading and parsing the
    // file itself.
    ForgetRememberedMarkerText();
    EXPECT_EQ(ErrorOf([&] { ReadInstallMarker(read, dir.path(), quick); }),
              "Installer manifest has an invalid path or row.");
}

// The marker is replaced by writing work/marker.tmp and moving it over the old one, so a failure
// at either step leaves the old marker whole.
TEST(WriteInstallMarkerTest, ReplacesWholeOrLeavesTheOldOne) {
    const std::string cannot = "Cannot finish installation marker.";
    twtest::TempDir dir;
    fs::create_directories(dir / "work");
    twtest::WriteFile(dir / ".tw-install-manifest", "old");
    // Neither "old" nor this text would parse as a marker. Writing looks at neither content, so
    // composing valid text is up to the caller.
    WriteInstallMarker(dir.path(), dir / "work", "new marker\n");
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-install-manifest"), "new marker\n");

    // No work folder: the temporary cannot be created.
    EXPECT_EQ(ErrorOf([&] { WriteInstallMarker(dir.path(), dir / "missing", "x"); }), cannot);
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-install-manifest"), "new marker\n");

    // Failed write and failed move: the old marker stays, the temporary may stay behind.
    for (twplatform::FsOp failing : {twplatform::FsOp::Write, twplatform::FsOp::Move}) {
        // The hook lasts for one round and fails only writes or only moves with ENOSPC, so the
        // read that checks the old marker below still works.
        twplatform::ScopedFsFaultHook hook(
            [&](twplatform::FsOp op, const fs::path&) { return op == failing ? ENOSPC : 0; });
        EXPECT_EQ(ErrorOf([&] { WriteInstallMarker(dir.path(), dir / "work", "newer"); }), cannot);
        EXPECT_EQ(twtest::ReadFile(dir / ".tw-install-manifest"), "new marker\n");
    }
    // The last round failed at the move, after the temporary had been written, so the temporary is
    // still there.
    EXPECT_TRUE(fs::exists(dir / "work/marker.tmp"));

    // A link where the marker goes is refused before anything moves.
    fs::remove(dir / ".tw-install-manifest");
    fs::create_symlink(dir / "elsewhere", dir / ".tw-install-manifest");
    EXPECT_EQ(ErrorOf([&] { WriteInstallMarker(dir.path(), dir / "work", "x"); }),
              "Install path contains a link or junction.");
    // The link pointed at this missing file. Writing through it would have created the file.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// Staging writes the temporary and returns its FileVersion. Placing compares the temporary with
// that version and returns false, without throwing, if it is no longer the file that was written.
TEST(WriteInstallMarkerTest, AStagedTemporaryIsPlacedOnlyWhileItIsTheFileWritten) {
    twtest::TempDir dir;
    fs::create_directories(dir / "work");
    const fs::path marker = dir / ".tw-install-manifest";
    const fs::path temp = dir / "work/marker.tmp";
    twtest::WriteFile(marker, "old");
    const twplatform::FileVersion staged = StageInstallMarker(dir / "work", "staged\n");
    EXPECT_EQ(twtest::ReadFile(marker), "old");  // staging alone leaves the marker as it is
    EXPECT_TRUE(PlaceStagedInstallMarker(dir.path(), dir / "work", staged));
    EXPECT_EQ(twtest::ReadFile(marker), "staged\n");
    EXPECT_FALSE(fs::exists(temp));

    // Removed, written to, or replaced by a link after staging: nothing is placed.
    const struct {
        const char* name;
        // Runs between staging and placing, to disturb the temporary in one particular way.
        std::function<void()> change;
    } changes[] = {
        {"removed", [&] { fs::remove(temp); }},
        {"written to", [&] { twtest::WriteFile(temp, "other!\n"); }},
        {"replaced by a link",
         [&] {
             // The planted file has the same bytes as the staged one, so comparing content would
             // not notice the swap. "other!\n" in the case above likewise has the same 7 bytes of
             // length as "staged\n".
             twtest::WriteFile(dir / "planted", "staged\n");
             fs::remove(temp);
             fs::create_symlink(dir / "planted", temp);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const twplatform::FileVersion version = StageInstallMarker(dir / "work", "staged\n");
        c.change();
        EXPECT_FALSE(PlaceStagedInstallMarker(dir.path(), dir / "work", version));
        // The marker still holds the text placed at the start of the test. In the link case the
        // planted bytes are equal to it, so only the next check, that the marker is no link, can
        // tell the two apart.
        EXPECT_EQ(twtest::ReadFile(marker), "staged\n");
        EXPECT_FALSE(fs::is_symlink(marker));
        // Clears what the change left, so the next round stages afresh. For the link this removes
        // the link and not its target, and in the "removed" case there is nothing left to remove,
        // which is no error.
        fs::remove(temp);
    }
}

}  // namespace
