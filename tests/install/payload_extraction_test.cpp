// The two walks over a payload cabinet, on cabinets made by gcab: what the measuring walk
// proves and counts, what the unpacking walk writes, and every way a cabinet is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "install/cabinet_installer.h"
#include "install/install_marker.h"
#include "install/installer_payload.h"
#include "tests/support/payload.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::ExtractPayloadCabinet;
using twlauncher::InstallManifest;
using twlauncher::PayloadExtraction;
using twlauncher::PayloadView;
using twtest::CabinetEntry;

// Holds a pointer into the string and no copy, so the string must stay alive and unchanged while a
// walk reads it.
PayloadView View(const std::string& bytes) {
    return PayloadView{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

InstallManifest Parse(const std::string& text) {
    InstallManifest m;
    twlauncher::ParseInstallManifest(m, text);
    return m;
}

// Changes the first match only. Callers pass texts of equal length, such as "ab.bin" and "..\bin"
// with 6 characters each, so nothing after the name moves and the offsets in the cabinet stay
// right. If the text is not found, the ASSERT records a failure and leaves just this function.
void ReplaceOnce(std::string& bytes, const std::string& from, const std::string& to) {
    auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
}

// The text a walk throws, or "" when it succeeds.
std::string Walk(const std::string& cabinet, const InstallManifest& manifest,
                 const fs::path& output = {}, const std::atomic<bool>* cancel = nullptr) {
    PayloadExtraction state(View(cabinet), manifest.files, cancel);
    // Without an output folder the walk only measures; with one, the same call unpacks. Each call
    // builds its own state, so nothing carries over from an earlier walk.
    if (!output.empty()) {
        state.extracting = true;
        state.outputFolder = output;
    }
    try {
        ExtractPayloadCabinet(state);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class PayloadExtractionTest : public ::testing::Test {
  protected:
    // The three members follow from each other: the file table gives the cabinet entries and the
    // manifest text, and the parsed manifest comes from that text. A test that needs a mismatch
    // changes a copy of one side only.
    void SetUp() override {
        files_ = twtest::StandardGameFiles({{"TamblewickDemo\\Data\\Notes\\readme.txt", ""}});
        parts_ = twtest::MakePayloadParts(files_);
        manifest_ = Parse(parts_.manifest);
    }
    std::map<std::string, std::string> files_;
    twtest::PayloadParts parts_;
    InstallManifest manifest_;
    twtest::TempDir dir_;
};

TEST_F(PayloadExtractionTest, MeasuresThenUnpacksEveryRowWithItsBytes) {
    const std::string cab = twtest::MakeCabinet(parts_.entries);
    PayloadExtraction measure(View(cab), manifest_.files, nullptr);
    ExtractPayloadCabinet(measure);
    std::uint64_t total = 0;
    for (const auto& [listed, bytes] : files_) total += bytes.size();
    // The measuring walk must arrive at the size of all files together and at one handled entry
    // per file, without writing anything.
    EXPECT_EQ(measure.totalBytes, total);
    EXPECT_EQ(measure.handled.size(), files_.size());
    EXPECT_TRUE(fs::is_empty(dir_.path()));

    std::vector<unsigned> percents;
    twlauncher::ProgressCallback progress = [&](unsigned p, const std::string& text) {
        EXPECT_EQ(text, "Extracting game files");
        percents.push_back(p);
    };
    // A second state on the same cabinet: unpacking does not reuse what the measuring walk
    // counted. The test never creates the stage folder, so the walk has to.
    PayloadExtraction unpack(View(cab), manifest_.files, nullptr);
    unpack.extracting = true;
    unpack.outputFolder = dir_ / "stage";
    unpack.progress = &progress;
    ExtractPayloadCabinet(unpack);
    for (const auto& [listed, bytes] : files_) {
        std::string rel = listed;
        // Manifest paths use backslashes, but on disk each element is a real directory:
        // TamblewickDemo\Data\Notes\readme.txt is looked up as
        // TamblewickDemo/Data/Notes/readme.txt below stage.
        for (char& c : rel) c = c == '\\' ? '/' : c;
        EXPECT_EQ(twtest::ReadFile(dir_ / "stage" / rel), bytes) << listed;
    }
    // One report per file, the last of them at 70, so unpacking does not fill the whole progress
    // range. ASSERT guards the call to back() that follows.
    ASSERT_EQ(percents.size(), files_.size());
    EXPECT_EQ(percents.back(), 70u);
    // The last output file must be closed and forgotten once the walk has ended.
    EXPECT_EQ(unpack.outputHandle, -1);
    EXPECT_TRUE(unpack.currentPath.empty());
}

TEST_F(PayloadExtractionTest, RefusesCabinetsThatDoNotMatchTheManifest) {
    struct Case {
        const char* name;
        // Edits the inputs before the cabinet is built, so the result is a well-formed cabinet
        // that disagrees with the manifest.
        std::function<void(std::vector<CabinetEntry>&, std::string& manifest)> change;
        // Edits the bytes of the finished cabinet, for damage or names that are put in afterwards.
        // A null change or patch is skipped.
        std::function<void(std::string& cabinet)> patch;
        bool unpack;  // refused only when the data is unpacked
        const char* text;
    };
    const Case cases[] = {
        {"forward slash in a name", [](auto& e, auto&) { e[1].name = "000001Xbin"; },
         [](std::string& c) { ReplaceOnce(c, "000001Xbin", "000001/bin"); }, false,
         "Cabinet contains an unsafe path."},
        {"parent element in a name", [](auto& e, auto&) { e[1].name = "ab.bin"; },
         [](std::string& c) { ReplaceOnce(c, "ab.bin", "..\\bin"); }, false,
         "Cabinet contains an unsafe path."},
        {"a row without entry", [](auto& e, auto&) { e.pop_back(); }, nullptr, false,
         "Installer cabinet is missing files."},
        {"the same row twice",
         [](auto& e, auto&) {
             // The letter case differs from names such as 000000.bin, yet the entry is meant to
             // hit a row that already has one.
             e.push_back({"000002.BIN", "again"});
         },
         nullptr, false, "Cabinet does not match its manifest."},
        {"an entry no row names",
         [](auto& e, auto&) {
             // Every row still has its entry, so the surplus one alone must cause the refusal.
             e.push_back({"extra.bin", "x"});
         },
         nullptr, false, "Cabinet does not match its manifest."},
        {"a spanned cabinet", nullptr, [](std::string& c) { twtest::MarkCabinetSpanned(c); }, false,
         "Installer must contain one complete cabinet."},
        {"not a cabinet", nullptr, [](std::string& c) { c.assign(4096, 'M'); }, false,
         "Installer resource is not a valid cabinet."},
        {"an empty payload", nullptr, [](std::string& c) { c.clear(); }, false,
         "Installer resource is not a valid cabinet."},
        {"a file list cut short", nullptr, [](std::string& c) { c.resize(70); }, false,
         "Installer cabinet is damaged."},
        {"data cut short", nullptr, [](std::string& c) { c.resize(c.size() / 2); }, true,
         "Installer cabinet is damaged."},
        {"bytes other than listed",
         [](auto& e, auto&) { e[3].bytes = std::string(e[3].bytes.size(), 'z'); }, nullptr, true,
         "Installer payload failed SHA-256 verification."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, so that the edits of one case do not reach the next.
        std::vector<CabinetEntry> entries = parts_.entries;
        std::string manifestText = parts_.manifest;
        if (c.change) c.change(entries, manifestText);
        std::string cab = twtest::MakeCabinet(entries);
        if (c.patch) c.patch(cab);
        const InstallManifest manifest = Parse(manifestText);
        twtest::TempDir out;
        if (c.unpack) {
            // Measuring passes here because the file list is intact and the fault lies in the
            // data. In the last case the replaced bytes even keep their length, so the sizes agree
            // and only the SHA-256 check can notice.
            EXPECT_EQ(Walk(cab, manifest), "");
            EXPECT_EQ(Walk(cab, manifest, out / "stage"), c.text);
        } else {
            EXPECT_EQ(Walk(cab, manifest), c.text);
            // Unpacking must refuse with the same text by itself, without relying on a measuring
            // walk before it.
            EXPECT_EQ(Walk(cab, manifest, out / "stage"), c.text);
        }
    }
}

TEST_F(PayloadExtractionTest, ARaisedCancelFlagStopsBothWalks) {
    const std::string cab = twtest::MakeCabinet(parts_.entries);
    // Raised before either walk starts, so both must look at the flag during their work and give
    // up with the same message.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(Walk(cab, manifest_, {}, &cancel), "Installation cancelled.");
    EXPECT_EQ(Walk(cab, manifest_, dir_ / "stage", &cancel), "Installation cancelled.");
}

TEST_F(PayloadExtractionTest, TheFirstRowNamingAnEntryWinsAndAnEntryIsUnpackedOnce) {
    // Two rows share one cabinet entry name: the entry belongs to the first row (in folded
    // order), the second row then has no entry.
    const std::string manifestText = parts_.manifest;
    InstallManifest manifest = Parse(manifestText);
    auto second = std::next(manifest.files.begin());
    // Only the manifest is edited, and the cabinet keeps all its entries.
    second->second.cabinetName = manifest.files.begin()->second.cabinetName;
    PayloadExtraction state(View(twtest::MakeCabinet(parts_.entries)), manifest.files, nullptr);
    // The lookup table is filled by the constructor, so no walk is needed. Two rows now share a
    // name, which leaves one key fewer than there are rows, and that key leads to the first row.
    EXPECT_EQ(state.byCabinetName.size(), manifest.files.size() - 1);
    EXPECT_EQ(state.byCabinetName.at("000000.bin"), manifest.files.begin()->first);
}

}  // namespace

namespace {

// This test program is no launcher with a payload.
TEST(InstallerPayloadTest, AProgramWithoutPayloadNeverInstallsFromIt) {
    twtest::TempDir dir;
    EXPECT_FALSE(twlauncher::HasInstallerPayload());
    // An existing empty folder and a missing one give the same answer: without a payload, neither
    // makes the installer run.
    EXPECT_FALSE(twlauncher::InstallerShouldRun(dir.path()));
    EXPECT_FALSE(twlauncher::InstallerShouldRun(dir / "missing"));
    for (int id : {twlauncher::kPayloadResource, twlauncher::kInstallerManifestResource, 7}) {
        try {
            twlauncher::LoadResourceBytes(id);
            // ADD_FAILURE records the error and lets the loop go on to the next id, where FAIL
            // would leave the test.
            ADD_FAILURE() << id;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Installer payload is missing.");
        }
    }
}

}  // namespace
