#include "resources/builtin_content.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/iconpack/icon_refs.h"
#include "window/content.h"
#include "window/icon_pack.h"
#include "window/json.h"

namespace {

using twresources::BuiltinContentDocument;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "builtin_content_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QGuiApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The documents in their launcher order; index 7 is the icon pack.
const std::vector<std::string> kNames = {
    "store.json",
    "battle-pass.json",
    "dlc.json",
    "calendar.json",
    "showcase-emberreach.json",
    "mods.json",
    "economy.json",
    "icons.pack",
    "players.json",
    "zenith.json",
    "item-sources.json",
    "item-owners.json",
};
constexpr int kIconPack = 7;

iconpack::ContentDocs BuiltinDocs() {
    iconpack::ContentDocs docs;
    for (int i = 0; i < 12; ++i) {
        if (i == kIconPack) continue;
        const std::string_view bytes = BuiltinContentDocument(i);
        docs[QString::fromStdString(kNames[i])] =
            QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
                .object();
    }
    return docs;
}

TEST(BuiltinContent, EveryJsonDocumentIsItsSourceFileAndAnObject) {
    for (int i = 0; i < 12; ++i) {
        if (i == kIconPack) continue;
        SCOPED_TRACE(kNames[i]);
        const std::string_view bytes = BuiltinContentDocument(i);
        EXPECT_EQ(std::string(bytes),
                  twtest::ReadFile(twtest::SourcePath("resources/content/" + kNames[i])));
        lodestar::Json doc;
        EXPECT_TRUE(lodestar::ParseContentJson(bytes, doc));
        QJsonParseError err{};
        const QJsonDocument q = QJsonDocument::fromJson(
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
        EXPECT_TRUE(q.isObject());
    }
    EXPECT_TRUE(BuiltinContentDocument(-1).empty());
    EXPECT_TRUE(BuiltinContentDocument(12).empty());
}

TEST(BuiltinContent, PlayerDataSaysWhenItWasTaken) {
    // The staleness test reads "generated" of both documents: the built-in copies carry the Unix
    // time their figures were taken.
    for (int doc : {8, 11}) {
        SCOPED_TRACE(kNames[doc]);
        lodestar::Json json;
        ASSERT_TRUE(lodestar::ParseContentJson(BuiltinContentDocument(doc), json));
        EXPECT_EQ(json.Get("generated").kind, lodestar::JsonKind::Number);
        EXPECT_GT(json.Get("generated").AsInteger(0), 1767225600);  // 2026-01-01
    }
}

TEST(BuiltinIconPack, HoldsEveryPictureTheDocumentsNameAtItsSize) {
    const std::string_view pack = BuiltinContentDocument(kIconPack);
    ASSERT_TRUE(lodestar::IsIconPack(pack));
    const lodestar::IconIndexMap index = lodestar::ReadIconPackIndex(pack);

    auto image = [&](const std::string& name) {
        const auto it = index.find(name);
        if (it == index.end()) return QImage();
        std::string_view bytes;
        if (!lodestar::IconEntryBytes(pack, it->second, &bytes)) return QImage();
        return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };

    for (const iconpack::SiteImage& s : iconpack::kSiteImages) {
        SCOPED_TRACE(s.name);
        const QImage img = image(s.name);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), s.width);
        EXPECT_EQ(img.height(), s.height);
    }

    std::set<std::string> named;
    iconpack::ForEachIconRef(
        BuiltinDocs(), [&](const QByteArray& name, iconpack::IconKind kind, const QByteArray&) {
            if (!named.insert(name.toStdString()).second) return;
            SCOPED_TRACE(name.toStdString());
            const QImage img = image(name.toStdString());
            ASSERT_FALSE(img.isNull());
            int w = 0, h = 0;
            iconpack::KindSize(kind, &w, &h);
            EXPECT_EQ(img.size(), QSize(w, h));
        });
    // Every document that shows pictures names some, and the reference forms resolve to names.
    EXPECT_GT(named.size(), 100u);
    EXPECT_TRUE(named.count("zenith_video_lanterns"));  // given as an address with "#"
    EXPECT_TRUE(named.count("nano_1"));
    EXPECT_TRUE(named.count("guild_lantern"));
    // Nothing in the pack is left over from a picture that no document names any more.
    EXPECT_EQ(index.size(), named.size() + std::size(iconpack::kSiteImages));
}

struct Tree {
    twtest::TempDir dir;
    twtest::ProcessResult run;
};

// Runs the content tree tool over `content` (default: the source documents) with the built pack.
void LayOutTree(Tree& t, const std::string& content = {}) {
    twtest::WriteFile(t.dir / "icons.pack", BuiltinContentDocument(kIconPack));
    std::vector<std::string> argv = {
        TW_PYTHON, twtest::SourcePath("tools/content_tree/content_tree.py").string(),
        (t.dir / "tree").string(), "--pack", (t.dir / "icons.pack").string()};
    if (!content.empty()) {
        argv.push_back("--content");
        argv.push_back(content);
    }
    t.run = twtest::RunProcess(argv);
}

TEST(ContentTree, ServesTheBuiltinDocumentsUnderTheirHashes) {
    Tree t;
    LayOutTree(t);
    ASSERT_EQ(t.run.exitCode, 0) << t.run.err;
    const std::string indexBytes = twtest::ReadFile(t.dir / "tree/lodestar/index.json");
    EXPECT_LE(indexBytes.size(), 65536u);
    lodestar::Json index;
    ASSERT_TRUE(lodestar::ParseContentJson(indexBytes, index));
    const lodestar::Json& files = index.Get("files");
    EXPECT_EQ(files.Size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(kNames[i]);
        const std::string served = twtest::ReadFile(t.dir / ("tree/lodestar/" + kNames[i]));
        EXPECT_EQ(served, std::string(BuiltinContentDocument(i)));
        EXPECT_EQ(files.Get(kNames[i]).AsString(), lodestar::Sha256Hex(served));
    }
}

TEST(ContentTree, RefusesADocumentWhoseRootIsNoObject) {
    Tree t;
    for (int i = 0; i < 12; ++i)
        if (i != kIconPack)
            twtest::WriteFile(
                t.dir / ("content/" + kNames[i]),
                i == 3 ? std::string("[1, 2]") : std::string(BuiltinContentDocument(i)));
    LayOutTree(t, (t.dir / "content").string());
    EXPECT_NE(t.run.exitCode, 0);
    EXPECT_NE(t.run.err.find("calendar.json"), std::string::npos) << t.run.err;
    EXPECT_TRUE(twtest::ReadFile(t.dir / "tree/lodestar/index.json").empty());
}

}  // namespace
