#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using twplatform::Sha256;
using twplatform::Sha256Hex;

TEST(Sha256Test, KnownDigests) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256Hex(c.input), c.hex);
        // The same digest fed in uneven pieces.
        Sha256 sha;
        ASSERT_EQ(sha.status(), Sha256::Status::Ok);
        for (size_t pos = 0; pos < c.input.size();) {
            size_t n = std::min<size_t>(c.input.size() - pos, 1 + pos % 7919);
            ASSERT_TRUE(sha.Update(c.input.data() + pos, n));
            pos += n;
        }
        EXPECT_EQ(sha.FinalHex(), c.hex);
    }
}

TEST(Sha256Test, FinishedDigestTakesNoMoreData) {
    Sha256 sha;
    EXPECT_EQ(sha.FinalHex().size(), 64u);
    EXPECT_FALSE(sha.Update("x"));
    EXPECT_EQ(sha.FinalHex(), "");
}

TEST(HexLowerTest, TwoDigitsPerByteHighHalfFirst) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(twplatform::HexLower(bytes, sizeof bytes), "000fa5ff");
    EXPECT_EQ(twplatform::HexLower(bytes, 0), "");
}

TEST(RandomBytesTest, FillsTheBuffer) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(twplatform::RandomBytes(a, sizeof a));
    ASSERT_TRUE(twplatform::RandomBytes(b, sizeof b));
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32),
              std::string(reinterpret_cast<char*>(b), 32));
}

TEST(VerifyRsaSha256CertificateTest, UndecodableCertificates) {
    for (std::string cert :
         {std::string(), std::string("not a certificate"), std::string("\x30\x82\x01\x00", 4)}) {
        EXPECT_EQ(twplatform::VerifyRsaSha256Certificate(cert, "data", "sig"),
                  twplatform::SignatureCheck::CertificateInvalid);
    }
}

}  // namespace
