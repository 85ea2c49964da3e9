// The stored sign-in against a real Secret Service keyring, and the signed-in name files.
#include "web/stored_sign_in.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/secret_store.h"
#include "tests/support/temp_dir.h"
#include "keyring_session.h"

namespace {

namespace fs = std::filesystem;
using namespace checkout;

// 43 characters with both "-" and "_" among them, so it meets the exact form that
// IsValidStoredToken demands.
const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234";

// The keyring is started once and shared by the tests of the suite, while each test gets a fresh
// folder, because gtest builds a new fixture object per test. A test that changes how the keyring
// is reached must therefore undo it.
class StoredSignInTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { keyring_ = new twtest::KeyringSession(); }
    static void TearDownTestSuite() {
        delete keyring_;
        keyring_ = nullptr;
    }
    QString Folder() const { return QString::fromStdString(dir_.path().string()); }
    twtest::TempDir dir_;
    static twtest::KeyringSession* keyring_;
};
twtest::KeyringSession* StoredSignInTest::keyring_ = nullptr;

// The stored text is either a bare token or an object with token and user in either order. A token
// of the wrong form voids the whole entry, so the user "Jo" beside it is dropped too. The general
// name "Tamblewick player" appears only when the token is valid but no name is known.
TEST_F(StoredSignInTest, TokensAndNamesAsStored) {
    struct Case {
        std::string plain;
        std::string token;
        const char* user;
        const char* name;  // GetSignedInName without web-user.txt
    } cases[] = {
        {kToken, kToken, "", "Tamblewick player"},
        {R"({"token":")" + kToken + R"(","user":"Jo \u00e9"})", kToken, "Jo \u00e9", "Jo \u00e9"},
        {R"({"user":"Jo","token":")" + kToken + "\"}", kToken, "Jo", "Jo"},
        {kToken.substr(1), "", "", ""},
        {kToken + "x", "", "", ""},
        {kToken.substr(1) + "=", "", "", ""},
        {R"({"token":")" + kToken.substr(1) + R"(+","user":"Jo"})", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(twtest::WriteStoredSignIn(dir_.path(), c.plain));
        const StoredSignIn s = ReadStoredSignIn(Folder());
        EXPECT_EQ(std::string(s.token.view()), c.token) << c.plain;
        EXPECT_EQ(s.user, QString::fromUtf8(c.user)) << c.plain;
        EXPECT_EQ(web::GetSignedInName(Folder()), QString::fromUtf8(c.name)) << c.plain;
    }
    // A bare token with a name in web-user.txt: that name.
    ASSERT_TRUE(twtest::WriteStoredSignIn(dir_.path(), kToken));
    // The same bare token gave "Tamblewick player" in the first row; the name file now takes the
    // place of that fallback.
    WriteWebUserName(Folder(), QStringLiteral("Ann"));
    EXPECT_EQ(web::GetSignedInName(Folder()), QStringLiteral("Ann"));
}

TEST_F(StoredSignInTest, DamagedLargeOrForeignFilesCountAsAbsent) {
    ASSERT_TRUE(twtest::WriteStoredSignIn(dir_.path(), kToken));
    const fs::path file = dir_.path() / "web-signin.bin";
    std::string blob = twtest::ReadFile(file);
    // Flips a single bit and keeps the length, so the damage can be noticed only from the content.
    blob[blob.size() / 2] ^= 0x20;
    twtest::WriteFile(file, blob);
    EXPECT_TRUE(ReadStoredSignIn(Folder()).token.empty());

    // 4097 bytes are never unprotected.
    twtest::WriteFile(file, std::string(4097, 'x'));
    EXPECT_TRUE(ReadStoredSignIn(Folder()).token.empty());

    // A blob made with another key (another user or machine).
    unsigned char other[twplatform::kSignInKeyBytes] = {1, 2, 3};
    // The blob is well formed and holds a valid token, so the key is the only reason left to
    // refuse it.
    twtest::WriteFile(file, twplatform::ProtectSignInBlob(kToken, other));
    EXPECT_TRUE(ReadStoredSignIn(Folder()).token.empty());
}

TEST_F(StoredSignInTest, NoKeyringMeansNoStoredSignIn) {
    ASSERT_TRUE(twtest::WriteStoredSignIn(dir_.path(), kToken));
    // Shows that the entry is readable first; otherwise the empty results below would prove
    // nothing about the keyring.
    ASSERT_FALSE(ReadStoredSignIn(Folder()).token.empty());
    // Copied into a string because the pointer from getenv may not survive the changes to the
    // environment that follow.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus clients may fall back to the socket "bus" in this folder when no address is set, so it
    // has to be redirected as well.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    // EXPECT and not ASSERT: a failed ASSERT would leave the function before the variables are
    // restored, and later tests would lose the shared keyring.
    EXPECT_TRUE(ReadStoredSignIn(Folder()).token.empty());
    EXPECT_EQ(web::GetSignedInName(Folder()), QString());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    if (savedRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST_F(StoredSignInTest, SignedInNameReadAsWritten) {
    // 64 two-byte characters: 128 bytes on disk, all 64 read back.
    const QString accents(64, QChar(0x00E9));
    WriteWebUserName(Folder(), accents);
    EXPECT_EQ(ReadWebUserName(Folder()), accents);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString pairs;
    // 32 emoji are 64 UTF-16 units and 128 bytes, the same sizes as the accents above, but made of
    // surrogate pairs.
    for (int i = 0; i < 32; ++i) pairs += emoji;
    WriteWebUserName(Folder(), pairs);
    EXPECT_EQ(ReadWebUserName(Folder()), pairs);
    // Only the first line counts, and the spaces and carriage returns at its end are trimmed.
    twtest::WriteFile(dir_.path() / "web-user.txt", "Jo  \r\r\nsecond line\n");
    EXPECT_EQ(ReadWebUserName(Folder()), QStringLiteral("Jo"));
    fs::remove(dir_.path() / "web-user.txt");
    EXPECT_EQ(ReadWebUserName(Folder()), QString());
}

}  // namespace
