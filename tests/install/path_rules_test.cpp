/*
 * Pins down the text rules for paths in an install: which relative paths are accepted, how they
 * are folded for comparison, how they convert between narrow and wide form, and which ones are
 * reserved or belong to a special class. The functions are called on plain strings, with no files
 * involved. Most tests put accepted and refused inputs that differ in one detail side by side, so
 * the exact edge of a rule shows.
 */
#include "install/path_rules.h"

#include <gtest/gtest.h>

#include "install/path_classes.h"

namespace {

using namespace twlauncher;

// Device names are refused in any letter case, alone or before the first dot of an element:
// PRN.a.b fails through PRN, and dir\AUX.bin through its last element. Longer words that merely
// begin like one, such as CONSOLE or com10.txt, pass, and so does COM0. Elements may start with a
// dot but not end with a dot or a space.
TEST(IsSafeRelativePathTest, Table) {
    struct Case {
        // A std::string rather than a char pointer, because one row holds a NUL byte. Its length
        // of 8 is given by hand; without it the text would end at "nul" and be refused as a device
        // name instead.
        std::string path;
        bool safe;
    } cases[] = {
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe", true},
        {"a", true},
        {"a b\\c-d_e.f", true},
        {"COM0", true},
        {"CONSOLE", true},
        {"NUL_X", true},
        {"com10.txt", true},
        {"x\\.hidden", true},
        {"a..b", true},
        {std::string(5000, 'a'), true},  // no length limit
        {"", false},
        {"\\a", false},
        {"a/b", false},
        {"a\\\\b", false},
        {"a\\", false},
        {".", false},
        {"..", false},
        {"a\\..\\b", false},
        {"a\\.\\b", false},
        {"name.", false},
        {"name ", false},
        {"dir.\\x", false},
        {"tab\there", false},
        {std::string("nul\0byte", 8), false},
        {"caf\xc3\xa9", false},
        {"del\x7f", false},
        {"a<b", false},
        {"a>b", false},
        {"c:x", false},
        {"a\"b", false},
        {"a|b", false},
        {"a?b", false},
        {"a*b", false},
        {"CON", false},
        {"con.txt", false},
        {"Aux", false},
        {"dir\\AUX.bin", false},
        {"PRN.a.b", false},
        {"nul", false},
        {"COM1", false},
        {"lpt3.dat", false},
        {"LPT9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(FoldingTest, LowersOnlyAsciiLetters) {
    EXPECT_EQ(FoldAscii("TamblewickDemo\\Bin\\X64\\A-Z.EXE"), "tamblewickdemo\\bin\\x64\\a-z.exe");
    // These four signs are the direct neighbours of A-Z and a-z in ASCII, so a range that is off
    // by one would change them. The two leading bytes are a capital letter in UTF-8 and must stay
    // as they are.
    EXPECT_EQ(FoldAscii("\xc3\x89@[`{"), "\xc3\x89@[`{");
    // Besides lowering ASCII letters, this fold turns each forward slash into a backslash, so both
    // spellings of a path give one key.
    EXPECT_EQ(FoldPathKeyWide("TamblewickDemo/Bin/x64/\xc3\x89.DLL"),
              "tamblewickdemo\\bin\\x64\\\xc3\x89.dll");
    EXPECT_EQ(FoldPathKeyWide("A\\B"), "a\\b");
}

TEST(NarrowWidenTest, AsciiKeptOthersReplaced) {
    EXPECT_EQ(NarrowPathAscii("Bin\\x64\\a.dll"), "Bin\\x64\\a.dll");
    EXPECT_EQ(NarrowPathAscii("caf\xc3\xa9"), "caf?");             // one UTF-16 unit
    EXPECT_EQ(NarrowPathAscii("\xf0\x9f\x98\x80.dll"), "??.dll");  // a surrogate pair
    EXPECT_EQ(NarrowPathAscii(""), "");
    EXPECT_EQ(WidenAscii("Bin\\a.exe"), "Bin\\a.exe");
    // The single byte E9 is taken as code point U+00E9, which is C3 A9 in UTF-8.
    EXPECT_EQ(WidenAscii("\xe9"), "\xc3\xa9");
    // Narrowing does not undo widening: E9 becomes one non-ASCII character, which comes back as a
    // question mark.
    EXPECT_EQ(NarrowPathAscii(WidenAscii("a\xe9z")), "a?z");
}

TEST(ReservedPathTest, LauncherCopyAndStateFiles) {
    EXPECT_TRUE(IsReservedPath("play tamblewick.exe"));
    EXPECT_TRUE(IsReservedPath(".tw-install-manifest"));
    EXPECT_TRUE(IsReservedPath(".tw-"));
    EXPECT_TRUE(IsReservedPath(".tw-update\\x"));
    EXPECT_TRUE(IsReservedPath("Play Tamblewick.EXE"));  // listed paths in any letter case
    EXPECT_TRUE(IsReservedPath(".TW-Update\\X"));
    // The launcher's name must match as a whole, while ".tw-" works as a prefix that includes the
    // dash. Both count only at the start of the path, so the same names below a folder are free.
    EXPECT_FALSE(IsReservedPath("play tamblewick.exe2"));
    EXPECT_FALSE(IsReservedPath("dir\\play tamblewick.exe"));
    EXPECT_FALSE(IsReservedPath(".tw"));
    EXPECT_FALSE(IsReservedPath("x\\.tw-a"));
}

TEST(Sha256TextTest, LowerHexOnly) {
    EXPECT_TRUE(IsLowerHexSha256(std::string(64, 'a')));
    EXPECT_TRUE(
        IsLowerHexSha256("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(IsLowerHexSha256(std::string(63, 'a')));
    EXPECT_FALSE(IsLowerHexSha256(std::string(65, 'a')));
    // The length is right in this row and the next, so only the last character can cause the
    // refusal: a capital letter here, a letter beyond f below.
    EXPECT_FALSE(IsLowerHexSha256(std::string(63, 'a') + "A"));
    EXPECT_FALSE(IsLowerHexSha256(std::string(63, 'a') + "g"));
}

TEST(RequiredGameFilesTest, FourFoldedSafePaths) {
    // ASSERT, not EXPECT, because the next line indexes the list.
    ASSERT_EQ(RequiredGameFiles().size(), 4u);
    EXPECT_EQ(RequiredGameFiles()[0], "tamblewickdemo\\bin\\x64\\tamblewicklodestar.exe");
    for (std::string_view p : RequiredGameFiles()) {
        EXPECT_TRUE(IsSafeRelativePath(p));
        // Folding must change nothing, so the entries can be compared with folded paths directly.
        EXPECT_EQ(FoldAscii(p), p);
    }
}

TEST(PathClassesTest, Table) {
    struct Case {
        const char* path;
        // The class prefixes include the closing backslash: "cache\" is volatile, "cache" alone is
        // not. appsettings.ini is matched as a whole file name in any of the tested folders, so a
        // longer name on either side fails.
        bool isVolatile, stonemark, mossling;
    } cases[] = {
        {"tamblewickdemo\\cache\\a.bin", true, false, false},
        {"tamblewickdemo\\cache\\", true, false, false},
        {"tamblewickdemo\\cache", false, false, false},
        {"tamblewickdemo\\data\\shaders\\generated\\x.fx", true, false, false},
        {"tamblewickdemo\\data\\shaders\\x.fx", false, false, false},
        {"appsettings.ini", true, false, false},
        {"tamblewickdemo\\bin\\appsettings.ini", true, false, false},
        {"myappsettings.ini", false, false, false},
        {"appsettings.ini.bak", false, false, false},
        {"tamblewickdemo\\content\\stonemark\\a.pak", false, true, false},
        {"tamblewickdemo\\content\\stonemark", false, false, false},
        {"tamblewickdemo\\content\\mossling\\a.pak", false, false, true},
        {"tamblewickdemo\\content\\ui\\data\\custom\\mossling\\a.png", false, false, true},
        {"tamblewickdemo\\content\\ui\\data\\custom\\a.png", false, false, false},
        {"tamblewickdemo\\bin\\x64\\tamblewicklodestar.exe", false, false, false},
    };
    for (const auto& c : cases) {
        // Each row runs through all three checks, so a path of one class also proves that the
        // other two do not claim it.
        EXPECT_EQ(IsVolatilePath(c.path), c.isVolatile) << c.path;
        EXPECT_EQ(IsStonemarkPath(c.path), c.stonemark) << c.path;
        EXPECT_EQ(IsMosslingPath(c.path), c.mossling) << c.path;
    }
}

}  // namespace
