/*
 * Checks the small text files that keep the renderer choice and the addon sizes, by saving from
 * App() and loading back into it. App() holds both the input of a save and the result of a load,
 * so the tests change the held value between the two steps; a load that does nothing then cannot
 * pass.
 */
#include "core/state_files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using twlauncher::App;
using twlauncher::RendererChoice;

class StateFilesTest : public ::testing::Test {
protected:
    // App() outlives each test. The last test relies on both sizes being 0 at its start.
    void SetUp() override {
        App().options.installDir = (dir_.path() / "game").string();
        App().renderer = RendererChoice::Automatic;
        App().stonemarkSize = 0;
        App().mosslingSize = 0;
    }
    twtest::TempDir dir_;
};

TEST_F(StateFilesTest, RendererFileRoundTripsWithCrLf) {
    for (RendererChoice c : {RendererChoice::DirectX12, RendererChoice::DirectX9,
                             RendererChoice::Automatic}) {
        App().renderer = c;
        twlauncher::SaveRendererChoice();
        // Holds a value other than c before loading: DirectX12 when c is DirectX9, otherwise
        // DirectX9.
        App().renderer = c == RendererChoice::DirectX9 ? RendererChoice::DirectX12
                                                       : RendererChoice::DirectX9;
        twlauncher::LoadRendererChoice();
        EXPECT_EQ(App().renderer.load(), c);
    }
    // Automatic comes last in the loop, so its word is what the file holds now.
    EXPECT_EQ(twtest::ReadFile(twlauncher::RendererFilePath()), "auto\r\n");
}

TEST_F(StateFilesTest, RendererFileReadsOnlyItsFirstWord) {
    // Leading blank lines and spaces are skipped, but the word must match exactly and in lower
    // case: DX12 and dx9x both give Automatic.
    struct Case {
        const char* text;
        RendererChoice want;
    } cases[] = {
        {"dx12\r\n", RendererChoice::DirectX12},
        {"\n\n   dx9 trailing words", RendererChoice::DirectX9},
        {"DX12\r\n", RendererChoice::Automatic},
        {"dx9x", RendererChoice::Automatic},
        {"", RendererChoice::Automatic},
        {"auto dx12", RendererChoice::Automatic},
    };
    for (const auto& c : cases) {
        twtest::WriteFile(twlauncher::RendererFilePath(), c.text);
        // Starts from a value other than the wanted one, so that even the fall back to Automatic
        // has to be stored by the load.
        App().renderer = RendererChoice::DirectX9;
        if (c.want == RendererChoice::DirectX9) App().renderer = RendererChoice::Automatic;
        twlauncher::LoadRendererChoice();
        EXPECT_EQ(App().renderer.load(), c.want) << c.text;
    }
    std::filesystem::remove(twlauncher::RendererFilePath());
    App().renderer = RendererChoice::DirectX12;
    twlauncher::LoadRendererChoice();
    EXPECT_EQ(App().renderer.load(), RendererChoice::Automatic) << "missing file";
}

TEST_F(StateFilesTest, AddonSizesRoundTripAndToleratesDamage) {
    twlauncher::UpdateResult r;
    r.stonemarkFiles = 3;
    // Too large for 32 bits, so a narrowing on the way out or back would show.
    r.stonemarkBytes = 123456789012ull;
    r.mosslingBytes = 42;
    twlauncher::SaveAddonSizes(r);
    EXPECT_EQ(twtest::ReadFile(twlauncher::AddonSizesPath()),
              "stonemark 123456789012\r\nmossling 42\r\n");
    App().stonemarkSize = 0;
    App().mosslingSize = 0;
    twlauncher::LoadAddonSizes();
    EXPECT_EQ(App().stonemarkSize.load(), 123456789012ull);
    EXPECT_EQ(App().mosslingSize.load(), 42u);

    // Both sizes start at 1, which marks a size the load left alone. Names and numbers are read in
    // pairs: an unknown name is skipped with its number, a bad number ends the reading (stonemark
    // x mossling 3 leaves 1 and 1), and of two equal names the last wins.
    struct Case {
        const char* text;
        std::uint64_t stonemark, mossling;
    } cases[] = {
        {"mossling 5 stonemark 6", 6, 5},
        {"other 9 mossling 7\n", 1, 7},
        {"stonemark x mossling 3", 1, 1},
        {"stonemark 8 mossling -3", 8, 1},
        {"", 1, 1},
        {"stonemark 4 stonemark 5", 5, 1},
    };
    for (const auto& c : cases) {
        App().stonemarkSize = 1;
        App().mosslingSize = 1;
        twtest::WriteFile(twlauncher::AddonSizesPath(), c.text);
        twlauncher::LoadAddonSizes();
        EXPECT_EQ(App().stonemarkSize.load(), c.stonemark) << c.text;
        EXPECT_EQ(App().mosslingSize.load(), c.mossling) << c.text;
    }
}

TEST_F(StateFilesTest, AddonSizesAreWrittenOnlyWhenTheManifestListsAddonsAndSizesChanged) {
    twlauncher::UpdateResult none;
    // Bytes without a file count: the counts decide whether addons are listed, so nothing is
    // written.
    none.stonemarkBytes = 10;
    twlauncher::SaveAddonSizes(none);
    EXPECT_FALSE(std::filesystem::exists(twlauncher::AddonSizesPath()));

    twlauncher::UpdateResult r;
    r.mosslingFiles = 1;
    r.mosslingBytes = 0;
    twlauncher::SaveAddonSizes(r);  // equal to what is held: nothing to write
    EXPECT_FALSE(std::filesystem::exists(twlauncher::AddonSizesPath()));

    // One changed size is enough for a write, and the file then carries both.
    r.mosslingBytes = 77;
    twlauncher::SaveAddonSizes(r);
    EXPECT_EQ(twtest::ReadFile(twlauncher::AddonSizesPath()), "stonemark 0\r\nmossling 77\r\n");
}

}  // namespace
