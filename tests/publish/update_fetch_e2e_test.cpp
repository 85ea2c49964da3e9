// Channel and manifest fetched from a published tree over a real loopback server.
#include <gtest/gtest.h>

#include <stdexcept>

#include "install/update_fetch.h"
#include "resources/update_certificate.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tools/publish/publish_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::ErrorOf;

class UpdateFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f :
             {"TamblewickDemo/Bin/x64/TamblewickLodestar.exe",
              "TamblewickDemo/Bin/x64/d3dx9_42.dll", "TamblewickDemo/Bin/x64/D3DCompiler_42.dll",
              "TamblewickDemo/Bin/x64/D3DCompiler_47.dll"}) {
            twtest::WriteFile(tmp_ / "game" / f, f);
        }
        twtest::WriteFile(tmp_ / "launcher", "launcher");
        twpublish::PublishOptions o;
        o.input = tmp_ / "game";
        o.output = tmp_ / "tree";
        o.launcher = tmp_ / "launcher";
        o.privateKeyPem = twtest::SourcePath("tools/keys/demo-update-key.pem");
        o.build = "b3";
        o.serial = 3;
        twpublish::PublishTree(o);
        server_ = std::make_unique<twtest::TestServer>(tmp_ / "tree");
        OpenUpdateSession(session_, server_->Url());
    }

    std::string Fetch() {
        return ErrorOf([&] {
            UpdateChannel channel = FetchUpdateChannel(session_, nullptr);
            FetchVerifiedManifest(session_, channel, nullptr, cert_);
        });
    }

    twtest::TempDir tmp_;
    std::unique_ptr<twtest::TestServer> server_;
    UpdateSession session_;
    std::string cert_ = twtest::ReadFile(twtest::BuildPath("test-keys/demo-update-cert.der"));
};

TEST_F(UpdateFetchTest, PublishedTreeIsAccepted) {
    UpdateChannel channel = FetchUpdateChannel(session_, nullptr);
    EXPECT_EQ(channel.build, "b3");
    EXPECT_EQ(channel.serial, 3u);
    UpdateManifest m = FetchVerifiedManifest(session_, channel, nullptr, cert_);
    EXPECT_EQ(m.files.size(), 4u);
    EXPECT_EQ(server_->CountRequests("/manifests/b3.tsv"), 1);
    EXPECT_EQ(server_->CountRequests("/manifests/b3.tsv.sig"), 1);
    if (twresources::UpdateCertificateDer() == cert_) {
        EXPECT_EQ(FetchVerifiedManifest(session_, channel, nullptr).build, "b3");
    }
}

TEST_F(UpdateFetchTest, Refusals) {
    const fs::path tree = tmp_ / "tree";
    const std::string manifest = twtest::ReadFile(tree / "manifests/b3.tsv");
    const std::string sig = twtest::ReadFile(tree / "manifests/b3.tsv.sig");
    const std::string channel = twtest::ReadFile(tree / "channel.json");
    const std::string badSignature =
        "The update manifest signature is invalid. The installed game was not changed.";

    // One byte changed after signing.
    std::string tampered = manifest;
    tampered[tampered.size() - 2] ^= 0x01;
    twtest::WriteFile(tree / "manifests/b3.tsv", tampered);
    EXPECT_EQ(Fetch(), badSignature);
    twtest::WriteFile(tree / "manifests/b3.tsv", manifest);

    // Signed by another key, and no signature at all.
    std::string otherKey = twtest::ReadFile(twtest::BuildPath("test-keys/other-key.pem"));
    twtest::WriteFile(tree / "manifests/b3.tsv.sig", twpublish::SignWithPemKey(otherKey, manifest));
    EXPECT_EQ(Fetch(), badSignature);
    twtest::WriteFile(tree / "manifests/b3.tsv.sig", "");
    EXPECT_EQ(Fetch(), badSignature);
    twtest::WriteFile(tree / "manifests/b3.tsv.sig", sig);
    EXPECT_EQ(Fetch(), "");

    // A channel whose serial differs from the signed manifest's.
    twtest::WriteFile(tree / "channel.json",
                      R"({"build": "b3", "serial": 4, "minimum_launcher": 2})");
    EXPECT_EQ(Fetch(), "The update manifest does not match the update channel.");
    twtest::WriteFile(tree / "channel.json", R"({"build": "b3", "serial": 3})");
    EXPECT_EQ(Fetch(), "The update channel is invalid.");
    twtest::WriteFile(tree / "channel.json",
                      R"({"build": "b4", "serial": 3, "minimum_launcher": 2})");
    EXPECT_EQ(Fetch(), "The update server returned HTTP 404 for manifests/b4.tsv.");
    twtest::WriteFile(tree / "channel.json", channel);

    // A signature file over its ceiling is refused by the download itself.
    twtest::WriteFile(tree / "manifests/b3.tsv.sig", std::string(4097, 'x'));
    EXPECT_EQ(Fetch(), "An update file is larger than expected: manifests/b3.tsv.sig.");
}

}  // namespace
