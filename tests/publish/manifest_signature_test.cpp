// The manifest signature check, with real RSA keys: the demo key (whose certificate development
// builds carry) and an unrelated key made at build time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "install/update_manifest.h"
#include "resources/update_certificate.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"
#include "tools/publish/publish_tree.h"

namespace {

using twlauncher::VerifyManifestSignature;
using twtest::ErrorOf;

struct Keys {
    std::string demoKey = twtest::ReadFile(twtest::SourcePath("tools/keys/demo-update-key.pem"));
    std::string demoCert = twtest::ReadFile(twtest::BuildPath("test-keys/demo-update-cert.der"));
    std::string otherKey = twtest::ReadFile(twtest::BuildPath("test-keys/other-key.pem"));
    std::string otherCert = twtest::ReadFile(twtest::BuildPath("test-keys/other-cert.der"));
};

const std::string kManifest = "Tamblewick Lodestar update 1\nbuild\tb1\nserial\t1\n";

TEST(ManifestSignatureTest, ValidOnlyForTheExactBytesAndTheMatchingKey) {
    Keys k;
    ASSERT_FALSE(k.demoKey.empty());
    ASSERT_FALSE(k.demoCert.empty());
    ASSERT_FALSE(k.otherKey.empty());
    std::string sig = twpublish::SignWithPemKey(k.demoKey, kManifest);
    EXPECT_EQ(sig.size(), 384u);  // 3,072-bit key
    EXPECT_TRUE(VerifyManifestSignature(kManifest, sig, k.demoCert));

    for (size_t i : {size_t{0}, kManifest.size() / 2, kManifest.size() - 1}) {
        std::string tampered = kManifest;
        tampered[i] ^= 0x01;
        EXPECT_FALSE(VerifyManifestSignature(tampered, sig, k.demoCert)) << i;
    }
    EXPECT_FALSE(VerifyManifestSignature(kManifest + "x", sig, k.demoCert));
    EXPECT_FALSE(VerifyManifestSignature(kManifest, "", k.demoCert));
    EXPECT_FALSE(VerifyManifestSignature(kManifest, sig.substr(1), k.demoCert));
    std::string flipped = sig;
    flipped[100] ^= 0x40;
    EXPECT_FALSE(VerifyManifestSignature(kManifest, flipped, k.demoCert));
    EXPECT_FALSE(VerifyManifestSignature(kManifest, "MIIB" + sig, k.demoCert));

    // Another key's signature, against either certificate.
    std::string other = twpublish::SignWithPemKey(k.otherKey, kManifest);
    EXPECT_FALSE(VerifyManifestSignature(kManifest, other, k.demoCert));
    EXPECT_TRUE(VerifyManifestSignature(kManifest, other, k.otherCert));
    EXPECT_FALSE(VerifyManifestSignature(kManifest, sig, k.otherCert));
}

TEST(ManifestSignatureTest, CertificateProblems) {
    Keys k;
    std::string sig = twpublish::SignWithPemKey(k.demoKey, kManifest);
    EXPECT_EQ(ErrorOf([&] { VerifyManifestSignature(kManifest, sig, ""); }),
              "The launcher's update certificate is missing.");
    const std::string invalid = "The launcher's update certificate is invalid.";
    EXPECT_EQ(ErrorOf([&] { VerifyManifestSignature(kManifest, sig, "not a certificate"); }),
              invalid);
    EXPECT_EQ(ErrorOf([&] { VerifyManifestSignature(kManifest, sig, k.demoCert.substr(0, 200)); }),
              invalid);
    // A PEM certificate is not the DER the launcher carries.
    std::string pem = twtest::ReadFile(twtest::SourcePath("tools/keys/demo-update-cert.pem"));
    EXPECT_EQ(ErrorOf([&] { VerifyManifestSignature(kManifest, sig, pem); }), invalid);
    // The certificate is tested before the signature: an empty signature with a bad one.
    EXPECT_EQ(ErrorOf([&] { VerifyManifestSignature(kManifest, "", "junk"); }), invalid);
}

TEST(ManifestSignatureTest, BuiltInCertificate) {
    Keys k;
    std::string_view builtIn = twresources::UpdateCertificateDer();
    ASSERT_FALSE(builtIn.empty());
    if (builtIn != k.demoCert) GTEST_SKIP() << "this build carries its own update certificate";
    std::string sig = twpublish::SignWithPemKey(k.demoKey, kManifest);
    EXPECT_TRUE(VerifyManifestSignature(kManifest, sig));
    EXPECT_FALSE(
        VerifyManifestSignature(kManifest, twpublish::SignWithPemKey(k.otherKey, kManifest)));
    EXPECT_FALSE(VerifyManifestSignature(kManifest, ""));
}

TEST(SignWithPemKeyTest, RefusesWhatIsNotAnRsaKey) {
    Keys k;
    EXPECT_THROW(twpublish::SignWithPemKey("", "x"), std::runtime_error);
    EXPECT_THROW(twpublish::SignWithPemKey("-----BEGIN PRIVATE KEY-----\nAAAA\n", "x"),
                 std::runtime_error);
    std::string cert = twtest::ReadFile(twtest::SourcePath("tools/keys/demo-update-cert.pem"));
    EXPECT_THROW(twpublish::SignWithPemKey(cert, "x"), std::runtime_error);
}

}  // namespace
