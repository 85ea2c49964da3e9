/*
 * Checks how update manifest text becomes an UpdateManifest, which message wins when a text breaks
 * several rules, and how the result is matched against a channel's build and serial. Small helpers
 * build a text that parses, and the refusal cases add, drop or swap a piece of it, so a failure
 * points at that piece. ErrorOf turns the outcome of a call into text, with an empty string for no
 * error, which lets accepted and refused inputs share one table. Messages are compared in full, so
 * rewording one in the parser means changing it here too.
 */
#include "install/update_manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/path_rules.h"
#include "tests/support/error_of.h"

namespace {

using namespace twlauncher;
using twtest::ErrorOf;

// Both have the length and lower case that the parser demands. They differ so that the launcher's
// hash and a file's hash cannot be mistaken for each other in the checks.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

// The serial is text rather than a number, so that cases can pass leading zeros or too many
// digits. The launcher line is fixed, and cases that need a bad one spell out the whole header.
std::string Header(const std::string& build = "b1", const std::string& serial = "5") {
    return "Tamblewick Lodestar update 1\nbuild\t" + build + "\nserial\t" + serial +
           "\nlauncher\t" + kHashA + "\t1234\n";
}

// The size is text too, which lets cases pass an empty, negative or non-numeric one.
std::string Row(const std::string& path, const std::string& hash = kHashB,
                const std::string& size = "10") {
    return "file\t" + hash + "\t" + size + "\t" + path + "\n";
}

// A text meant to parse needs these rows: leaving out D3DCompiler_42.dll alone is enough for a
// refusal.
std::string RequiredRows() {
    return Row("TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe") +
           Row("TamblewickDemo\\Bin\\x64\\d3dx9_42.dll") +
           Row("TamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll") +
           Row("TamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll");
}

TEST(SplitTabsTest, KeepsEmptyFields) {
    using Fields = std::vector<std::string_view>;
    // Empty text is one empty field, not zero fields.
    EXPECT_EQ(SplitTabs(""), Fields{""});
    EXPECT_EQ(SplitTabs("a"), Fields{"a"});
    // Three tabs give four fields, including the empty one after the last tab. The number of
    // fields therefore depends on the tabs alone, and an empty size still leaves a file row with
    // its four fields.
    EXPECT_EQ(SplitTabs("a\t\tb\t"), (Fields{"a", "", "b", ""}));
}

TEST(ParseUpdateManifestTest, ValidManifest) {
    // Leading zeros are read as decimal, so 0042 is 42. A file of zero bytes is a valid row, and
    // A.txt is listed last to show that the map's order is not the listing order.
    std::string text = Header("1.0-b", "0042") + RequiredRows() +
                       Row("TamblewickDemo\\Data\\Empty.dat", kHashA, "0") + Row("A.txt");
    UpdateManifest m = ParseUpdateManifest(text);
    EXPECT_EQ(m.build, "1.0-b");
    EXPECT_EQ(m.serial, 42u);
    EXPECT_EQ(m.launcherSha256, kHashA);
    EXPECT_EQ(m.launcherSize, 1234u);
    ASSERT_EQ(m.files.size(), 6u);
    // Keyed by folded path in byte order; the listed path keeps its case.
    EXPECT_EQ(m.files.begin()->first, "a.txt");
    const ManifestFile& f = m.files.at("tamblewickdemo\\bin\\x64\\d3dcompiler_42.dll");
    EXPECT_EQ(f.path, "TamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll");
    EXPECT_EQ(f.sha256, kHashB);
    EXPECT_EQ(f.size, 10u);
    EXPECT_EQ(m.files.at("tamblewickdemo\\data\\empty.dat").size, 0u);
}

TEST(ParseUpdateManifestTest, Refusals) {
    const std::string empty = "The update manifest is empty.";
    const std::string truncated = "The update manifest is truncated.";
    const std::string invalid = "The update manifest has an invalid row.";
    const std::string reserved = "The update manifest uses a reserved path.";
    const std::string duplicate = "The update manifest contains duplicate paths.";
    const std::string missing = "The update manifest is missing a required game file.";
    std::string good = Header() + RequiredRows();
    // Puts a CR before each LF, so every line, the title included, ends in a character the format
    // does not allow.
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    };
    // An empty error means the text must parse. Several rows pin which message wins: two header
    // lines without the rest count as empty rather than invalid, and a bad row is reported ahead
    // of a missing final LF. In the last accepted row, zz is a file beside zzz\a and zz.d\b, so a
    // shared beginning is a conflict only when a backslash follows the file's whole name.
    struct Case {
        std::string name, text, error;
    } cases[] = {
        {"good", good, ""},
        {"empty text", "", empty},
        {"headers only", Header(), empty},
        {"first lines only", "Tamblewick Lodestar update 1\nbuild\tb1\n", empty},
        {"no LF at all", "Tamblewick Lodestar update 1", truncated},
        {"last row without LF", good.substr(0, good.size() - 1), truncated},
        {"bad row before missing LF", Header() + Row("a/b") + "file", invalid},
        {"CRLF", crlf(good), invalid},
        {"wrong title", "Tamblewick Lodestar update 2\n" + good.substr(good.find('\n') + 1),
         invalid},
        {"build bad id", Header("b_1") + RequiredRows(), invalid},
        {"build 33 chars", Header(std::string(33, 'b')) + RequiredRows(), invalid},
        {"serial 16 digits", Header("b", "1234567890123456") + RequiredRows(), invalid},
        {"serial missing line",
         "Tamblewick Lodestar update 1\nbuild\tb\nlauncher\t" + kHashA + "\t1\n" + RequiredRows(),
         invalid},
        {"repeated build line",
         "Tamblewick Lodestar update 1\nbuild\tb\nbuild\tb\nserial\t1\n" + RequiredRows(), invalid},
        {"launcher upper hash",
         "Tamblewick Lodestar update 1\nbuild\tb\nserial\t1\nlauncher\t" + std::string(64, 'A') +
             "\t1\n" + RequiredRows(),
         invalid},
        {"launcher extra field",
         "Tamblewick Lodestar update 1\nbuild\tb\nserial\t1\nlauncher\t" + kHashA + "\t1\tx\n" +
             RequiredRows(),
         invalid},
        {"launcher size 16 digits",
         "Tamblewick Lodestar update 1\nbuild\tb\nserial\t1\nlauncher\t" + kHashA +
             "\t1234567890123456\n" + RequiredRows(),
         invalid},
        {"file fifth field", good + "file\t" + kHashB + "\t1\ta.txt\tx\n", invalid},
        {"file three fields", good + "file\t" + kHashB + "\t1\n", invalid},
        {"file wrong word", good + "File\t" + kHashB + "\t1\ta.txt\n", invalid},
        {"file upper hash", good + Row("a.txt", std::string(64, 'B')), invalid},
        {"file short hash", good + Row("a.txt", std::string(63, 'b')), invalid},
        {"file size 16 digits", good + Row("a.txt", kHashB, "1234567890123456"), invalid},
        {"file empty size", good + Row("a.txt", kHashB, ""), invalid},
        {"file negative size", good + Row("a.txt", kHashB, "-1"), invalid},
        {"file slash path", good + Row("TamblewickDemo/a.txt"), invalid},
        {"file device path", good + Row("TamblewickDemo\\AUX.bin"), invalid},
        {"file empty line", good + "\n", invalid},
        {"reserved launcher", good + Row("PLAY Tamblewick.EXE"), reserved},
        {"reserved state file", good + Row(".tw-install-manifest"), reserved},
        {"reserved state folder", good + Row(".TW-update\\x"), reserved},
        {"duplicate by case", good + Row("Data\\A.txt") + Row("data\\a.TXT"), duplicate},
        {"missing required",
         Header() + Row("TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe") +
             Row("TamblewickDemo\\Bin\\x64\\d3dx9_42.dll") +
             Row("TamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll"),
         missing},
        // A file that is also a folder of another path can never be placed.
        {"file below a listed file", good + Row("Data\\f1.txt") + Row("Data\\f1.txt\\inner.txt"),
         invalid},
        {"folder named as a file in other case", good + Row("zz") + Row("ZZ\\in.txt"), invalid},
        {"folder listed after its file", good + Row("m\\n\\o.txt") + Row("M\\N"), invalid},
        {"folder named as the launcher", good + Row("Play Tamblewick.exe\\x.txt"), invalid},
        {"game folder as a file", good + Row("TamblewickDemo"), invalid},
        {"names that only share a beginning", good + Row("zz") + Row("zzz\\a") + Row("zz.d\\b"),
         ""},
        // The hash, path and field rules are tested before the size.
        {"bad path beats bad size", good + Row("a/b", kHashB, "x"), invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ParseUpdateManifest(c.text); }), c.error) << c.name;
    }
}

// A large manifest is parsed in parts side by side: the rows come out as listed, and a
// refusal in any part, a path repeated across parts or rows out of order give the texts of a
// parse in order.
TEST(ParseUpdateManifestTest, LargeManifestsGiveTheRowsAndRefusalsOfAParseInOrder) {
    // Makes 60 folders of 500 files, so k = 29999 becomes d059\F29999.bin. The zero padding keeps
    // listing order equal to byte order, which the out-of-order cases below rely on. Each path is
    // 35 characters and fits the buffer.
    std::vector<std::string> paths;
    for (int k = 0; k < 30000; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "TamblewickDemo\\Data\\d%03d\\F%05d.bin", k / 500, k);
        paths.push_back(name);
    }
    std::string rows = RequiredRows();
    // The size equals the index, so a row that ends up under another path shows as a wrong size.
    for (std::size_t k = 0; k < paths.size(); ++k) rows += Row(paths[k], kHashB, std::to_string(k));
    // Rows of roughly 110 bytes make over 3 million bytes in all, well above this bound. If the
    // sample is cut down too far, the test stops here instead of passing on a text that is no
    // longer large.
    ASSERT_GT(rows.size(), 4u * 262144);

    const UpdateManifest m = ParseUpdateManifest(Header() + rows);
    // The extra four are the required rows.
    ASSERT_EQ(m.files.size(), paths.size() + 4);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const ManifestFile& file = m.files.at(FoldAscii(paths[k]));
        EXPECT_EQ(file.path, paths[k]);
        EXPECT_EQ(file.size, k);
        EXPECT_EQ(file.sha256, kHashB);
    }

    // Must match the final row of the text byte for byte, because the next line cuts off exactly
    // its length.
    const std::string last = Row(paths.back(), kHashB, std::to_string(paths.size() - 1));
    const std::string rest = rows.substr(0, rows.size() - last.size());
    // Moving the last row to the front breaks the order but repeats nothing, so the count stays
    // the same.
    EXPECT_EQ(ParseUpdateManifest(Header() + last + rest).files.size(), paths.size() + 4);
    // The rows at fault sit far from what they clash with: the duplicate repeats k = 7 in other
    // case from the far end, and the d059 file comes ahead of its folder's rows, which are the
    // last 500. The text without a final LF also repeats the path of k = 3, so it shows that
    // truncation is reported before duplicates.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {Header() + rows + "file\tbad\n", "The update manifest has an invalid row."},
        {Header() + rows + Row("TamblewickDemo\\data\\D000\\f00007.BIN"),
         "The update manifest contains duplicate paths."},
        {Header() + rows + Row(".tw-update\\x"), "The update manifest uses a reserved path."},
        // Out of order: the last row first, then a bad row at the end.
        {Header() + last + rest + "file\tbad\n", "The update manifest has an invalid row."},
        {Header() + rows + "file\t" + kHashB + "\t1\tTamblewickDemo\\Data\\d000\\F00003.bin",
         "The update manifest is truncated."},
        // A file that is also the folder of a later part's rows.
        {Header() + Row("TamblewickDemo\\Data\\d059") + rows,
         "The update manifest has an invalid row."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { ParseUpdateManifest(c.text); }), c.error);
}

TEST(EnsureManifestMatchesChannelTest, BuildAndSerial) {
    const std::string mismatch = "The update manifest does not match the update channel.";
    UpdateManifest m;
    m.build = "b1";
    m.serial = 5;
    // The match is exact: the build is compared with its case, and a serial one higher or one
    // lower is refused alike. The manifest has no files or launcher here, so those play no part in
    // the check.
    EXPECT_EQ(ErrorOf([&] { EnsureManifestMatchesChannel(m, {"b1", 5, 2}); }), "");
    EXPECT_EQ(ErrorOf([&] { EnsureManifestMatchesChannel(m, {"B1", 5, 2}); }), mismatch);
    EXPECT_EQ(ErrorOf([&] { EnsureManifestMatchesChannel(m, {"b1", 6, 2}); }), mismatch);
    EXPECT_EQ(ErrorOf([&] { EnsureManifestMatchesChannel(m, {"b1", 4, 2}); }), mismatch);
}

}  // namespace
