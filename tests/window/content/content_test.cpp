/*
 * Checks how content documents are loaded, published and pinned, and how their age and hashes are
 * worked out. Loading looks at each row by itself: a usable file in the folder wins, then the
 * built-in copy, and otherwise the row stays empty. Publishing replaces the newest snapshot, while
 * readers keep the pinned one until the next pin. Both are shared by the whole program, as is the
 * clock used for the age, so tests publish what they need before reading and the age fixture
 * resets the clock.
 */
#include "window/content/content.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/content_documents.h"
#include "tests/support/offscreen_gui.h"
#include "tests/support/temp_dir.h"
#include "window/content/format_core.h"
#include "window/content/icon_pack.h"

namespace lodestar {
namespace {

// Registered during static initialisation, before any test runs. GoogleTest owns the object from
// then on, so nothing here deletes it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(
    new twtest::OffscreenGui("content_test", {}, [] { ClearPinnedContent(); }));

// The smallest usable pack, 10 bytes. The explicit length keeps the NUL bytes, which would
// otherwise end the string early.
const std::string kPack("TWIP1\0\0\0\0\0", 10);

// Built-in copies that say which row they are.
std::string_view Builtin(int doc) {
    // The strings are static because callers only get a view of them, and the bytes must still
    // exist after the return.
    static const std::array<std::string, 12> docs = [] {
        std::array<std::string, 12> out;
        for (int i = 0; i < 12; ++i) out[i] = "{\"builtin\":" + std::to_string(i) + "}";
        out[7] = kPack + "builtin";
        return out;
    }();
    return docs[static_cast<size_t>(doc)];
}

TEST(ContentLoad, FolderFilesWinOverBuiltinCopiesWhenUsable) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "store.json", "{\"file\":true}");
    twtest::WriteFile(dir / "dlc.json", "[1,2]");           // not an object
    twtest::WriteFile(dir / "mods.json", "");               // empty
    twtest::WriteFile(dir / "economy.json", "{\"a\":1,}");  // damaged
    twtest::WriteFile(dir / "icons.pack", "TWIP1");         // shorter than 10 bytes
    // The three leading bytes are a UTF-8 byte order mark. The parser skips it, so the file still
    // counts as an object.
    twtest::WriteFile(dir / "zenith.json", "\xEF\xBB\xBF{\"z\":1}");
    auto snapshot = LoadContentSnapshot(dir.path(), Builtin);
    EXPECT_TRUE(snapshot->docs[0].Get("file").Truthy());
    EXPECT_EQ(snapshot->raw[0], "{\"file\":true}");
    // Rows with an unusable file and rows without any file end the same way, on the built-in copy.
    // Rows 0 and 9 come from the folder, and the pack in row 7 is checked by its bytes below.
    for (int i : {1, 2, 3, 4, 5, 6, 8, 10, 11}) {
        EXPECT_EQ(snapshot->docs[static_cast<size_t>(i)].Get("builtin").AsInteger(-1), i) << i;
        EXPECT_EQ(snapshot->raw[static_cast<size_t>(i)], Builtin(i)) << i;
    }
    EXPECT_EQ(snapshot->docs[9].Get("z").AsInteger(0), 1);
    EXPECT_EQ(snapshot->raw[7], kPack + "builtin");
    EXPECT_EQ(snapshot->docs[7].kind, JsonKind::Null);

    twtest::WriteFile(dir / "icons.pack", kPack + "own");
    EXPECT_EQ(LoadContentSnapshot(dir.path(), Builtin)->raw[7], kPack + "own");

    // Without a built-in copy a row stays Null with empty bytes.
    auto bare = LoadContentSnapshot(dir.path(), [](int) { return std::string_view(); });
    EXPECT_EQ(bare->docs[1].kind, JsonKind::Null);
    EXPECT_TRUE(bare->raw[1].empty());
    EXPECT_TRUE(bare->docs[0].Get("file").Truthy());
}

TEST(ContentLoad, TheLauncherBuiltinCopiesAreUsable) {
    twtest::TempDir dir;
    // The folder is empty, so every row has to come from the launcher's own copies.
    auto snapshot = LoadContentSnapshot(dir.path(), DefaultBuiltinDocuments());
    for (int i = 0; i < kContentDocCount; ++i) {
        const ContentFile& row = ContentFiles()[static_cast<size_t>(i)];
        if (row.isPack) {
            EXPECT_TRUE(IsIconPack(snapshot->raw[static_cast<size_t>(i)]));
        } else {
            Json value;
            EXPECT_TRUE(ParseContentJson(snapshot->raw[static_cast<size_t>(i)], value))
                << row.fileName;
        }
    }
}

TEST(ContentLoad, DocumentTable) {
    for (int i = 0; i < kContentDocCount; ++i) {
        EXPECT_STREQ(ContentFiles()[static_cast<size_t>(i)].fileName,
                     twtest::kContentDocumentNames[static_cast<size_t>(i)].c_str());
        // Resource ids follow the row order, for example 308 for row 7. Inserting a row in the
        // middle would shift the ids of all rows after it.
        EXPECT_EQ(ContentFiles()[static_cast<size_t>(i)].resourceId,
                  301u + static_cast<unsigned>(i));
        EXPECT_EQ(ContentFiles()[static_cast<size_t>(i)].isPack, i == 7);
    }
}

TEST(ContentLoad, LoadContentPublishesAndLoadsTheDisplayFont) {
    twtest::TempDir dir;
    int fontLoads = 0;
    QImage artwork(4, 4, QImage::Format_ARGB32_Premultiplied);
    LoadContent(
        &artwork, nullptr, dir.path(), [&] { ++fontLoads; }, Builtin);
    EXPECT_EQ(fontLoads, 1);
    // The image is kept by pointer and not copied, so the caller has to keep it alive for as long
    // as it may be drawn.
    EXPECT_EQ(ArtworkImage(), &artwork);
    EXPECT_EQ(LogoImage(), nullptr);
    PinLatestContent();
    EXPECT_EQ(GetContentDoc(ContentDoc::Mods).Get("builtin").AsInteger(-1), 5);
}

// The marker goes into both the raw bytes and the parsed value, so either can show which snapshot
// is being read. It is pasted in without escaping and must not contain quotes or backslashes.
std::shared_ptr<Content> Snapshot(const std::string& marker) {
    auto c = std::make_shared<Content>();
    c->raw[0] = marker;
    ParseContentJson("{\"m\":\"" + marker + "\"}", c->docs[0]);
    return c;
}

TEST(ContentSnapshots, PinKeepsOneSnapshotPerPaint) {
    PublishContent(Snapshot("one"));
    PinLatestContent();
    // This reference points into the pinned snapshot. The pin keeps that snapshot alive after the
    // next publish has replaced it.
    const Json& doc = GetContentDoc(ContentDoc::Store);
    PublishContent(Snapshot("two"));
    EXPECT_EQ(doc.Get("m").text, "one");  // still valid and unchanged until the next pin
    EXPECT_EQ(CurrentContent().raw[0], "one");
    // The copy gives the newest published snapshot, while CurrentContent still gives the pinned
    // one.
    EXPECT_EQ(CopyContentSnapshot()->raw[0], "two");
    PinLatestContent();
    EXPECT_EQ(GetContentDoc(ContentDoc::Store).Get("m").text, "two");
    ClearPinnedContent();
    PublishContent(Snapshot("three"));
    EXPECT_EQ(CurrentContent().raw[0], "three");  // pins the newest when nothing is pinned
    // Row 12 is one past the last. It gives the same shared Null value as a failed lookup, which
    // is why the addresses can be compared.
    EXPECT_EQ(&GetContentDoc(static_cast<ContentDoc>(12)), &Json().Get("x"));
}

TEST(ContentSnapshots, ReplacedSnapshotIsFreedOutsideTheLock) {
    bool freed = false;
    // Starts as true so that the test also fails when the deleter never runs.
    bool heldWhileFreeing = true;
    // The custom deleter runs when the last reference goes away, and records whether the content
    // lock is held at that moment.
    PublishContent(std::shared_ptr<const Content>(new Content, [&](const Content* c) {
        heldWhileFreeing = ContentMutexHeldForTesting();
        freed = true;
        delete c;
    }));
    // With nothing pinned, the published reference is the only one left, so the next publish has
    // to free the snapshot.
    ClearPinnedContent();
    PublishContent(Snapshot("next"));
    EXPECT_TRUE(freed);
    EXPECT_FALSE(heldWhileFreeing);
}

// The lock guards the reference alone: every block that takes ContentMutex holds exactly one
// more statement, a copy or a swap of PublishedContent.
TEST(ContentSnapshots, OnlyTheReferenceIsTouchedUnderTheLock) {
    const std::string source = twtest::ReadFile(twtest::SourcePath("window/content/content.cpp"));
    ASSERT_FALSE(source.empty());
    // Matches a lock followed by exactly one statement and the closing brace. A block with a
    // second statement does not match and is missing from the count below.
    const std::regex lockSite(
        R"(std::lock_guard<std::mutex>\s+lock\(ContentMutex\);\s*([^;]*;)\s*\})");
    std::vector<std::string> guarded;
    for (std::sregex_iterator it(source.begin(), source.end(), lockSite), end; it != end; ++it) {
        guarded.push_back((*it)[1]);
    }
    ASSERT_EQ(guarded.size(), 2u);
    EXPECT_EQ(guarded[0], "return PublishedContent();");
    EXPECT_EQ(guarded[1], "PublishedContent().swap(snapshot);");
    const std::regex word(R"(\bContentMutex\b)");
    // Counting every mention catches what the pattern misses: a new lock around two statements
    // would not match above, but would raise this number.
    const auto uses = std::distance(std::sregex_iterator(source.begin(), source.end(), word),
                                    std::sregex_iterator());
    // The declaration, the two lock sites and the test probe's try_lock and unlock.
    EXPECT_EQ(uses, 5);
}

// A day number counted from the epoch; multiplied by 86400 it gives the second at which that day
// starts.
constexpr int64_t kToday = 20744;

class Staleness : public ::testing::Test {
  protected:
    void SetUp() override {
        // The time stands still at noon of that day, so the ages below do not depend on when the
        // test runs.
        SetFormatClock({[] { return kToday * 86400 + 43200; }, [](int64_t) { return int64_t{0}; }});
    }
    void TearDown() override {
        ResetFormatClock();
        SetRefreshingAndCheckStale(false);
    }
    static void Publish(const std::string& players, const std::string& owners) {
        auto c = std::make_shared<Content>();
        ParseContentJson(players, c->docs[8]);
        ParseContentJson(owners, c->docs[11]);
        PublishContent(std::move(c));
    }
    // The time is 100 seconds into the chosen day. For 2 days ago that is 20742 * 86400 + 100.
    static std::string Generated(int64_t daysAgo) {
        return "{\"generated\":" + std::to_string((kToday - daysAgo) * 86400 + 100) + "}";
    }
};

TEST_F(Staleness, PlayerDataAge) {
    // Data from 2 days ago is still fresh and from 3 days ago is stale. One old document is
    // enough, a missing time counts as stale, and a time in the future does not.
    struct {
        std::string players, owners;
        bool stale;
    } cases[] = {
        {Generated(0), Generated(2), false},
        {Generated(3), Generated(0), true},
        {Generated(0), Generated(3), true},
        {"{}", Generated(0), true},
        {"{\"generated\":\"1790000000\"}", Generated(0), true},  // text is no number
        {Generated(-5), Generated(1), false},
    };
    for (const auto& c : cases) {
        Publish(c.players, c.owners);
        EXPECT_EQ(SetRefreshingAndCheckStale(true), c.stale) << c.players << " " << c.owners;
        EXPECT_TRUE(ContentRefreshing());
        // When nothing changed, the answer is the staleness found before. When something changed
        // it is true in every case, even for fresh data.
        EXPECT_EQ(HandleContentRefreshed(false), c.stale);
        EXPECT_TRUE(HandleContentRefreshed(true));
        EXPECT_FALSE(ContentRefreshing());
    }
}

TEST(ContentCacheKeyTest, ChangesWithZenithOrStoreOnly) {
    PublishContent(std::make_shared<Content>());
    PinLatestContent();
    // The key combines the two hashes with XOR, so two empty documents cancel out to 0.
    EXPECT_EQ(ContentCacheKey(), "0");
    auto c = std::make_shared<Content>();
    c->raw[static_cast<size_t>(ContentDoc::Zenith)] = "{\"a\":1}";
    PublishContent(c);
    PinLatestContent();
    const std::string k1 = ContentCacheKey();
    EXPECT_EQ(k1, std::to_string(Fnv1a64("{\"a\":1}") ^ Fnv1a64("")));
    // Copying the previous snapshot makes Economy the only difference, so an unchanged key proves
    // that it is left out.
    auto other = std::make_shared<Content>(*c);
    other->raw[static_cast<size_t>(ContentDoc::Economy)] = "{\"b\":2}";
    PublishContent(other);
    PinLatestContent();
    EXPECT_EQ(ContentCacheKey(), k1);
    auto store = std::make_shared<Content>(*other);
    store->raw[static_cast<size_t>(ContentDoc::Store)] = "{}";
    PublishContent(store);
    PinLatestContent();
    EXPECT_NE(ContentCacheKey(), k1);
}

TEST(ContentHash, Sha256Hex) {
    // The known digests of the empty message and of "abc". The lower-case digits matter, because
    // the refresh compares hashes letter by letter.
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace lodestar
