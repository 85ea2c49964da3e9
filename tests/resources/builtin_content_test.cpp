/*
 * Tests that the content documents carried in the program match their source files, hold the
 * members listed for them, refer to one another correctly and name pictures that the icon pack
 * holds. BuiltinContentDocument(i) gives the bytes and kNames[i] the file name, so both must keep
 * the same order; number 7, the icon pack, is skipped where documents are read as JSON. The JSON
 * tests walk parsed values, the pack test gathers picture names through ForEachIconRef, and the
 * last two tests run a Python tool in a temporary folder and check what it wrote or refused.
 */
#include "resources/builtin_content.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/content_documents.h"
#include "tests/support/offscreen_gui.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/iconpack/icon_refs.h"
#include "window/content/content.h"
#include "window/content/icon_pack.h"
#include "window/content/json.h"

namespace {

using twresources::BuiltinContentDocument;

// Registered during static initialization, so the environment is known before the test run sets
// environments up. GoogleTest takes ownership and deletes it, so the pointer must not be deleted
// here.
const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new twtest::OffscreenGui("builtin_content_test"));

const auto& kNames = twtest::kContentDocumentNames;
constexpr int kIconPack = twtest::kIconPackDocument;

// Parses the JSON documents into Qt objects keyed by file name, the form ForEachIconRef takes. A
// document that failed to parse would arrive as an empty object without an error here, and its
// pictures would go unseen; the first test below is what reports such a document.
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
        // Compared byte for byte, so even a change of whitespace or line ends between the source
        // file and the built-in copy fails.
        EXPECT_EQ(std::string(bytes),
                  twtest::ReadFile(twtest::SourcePath("resources/content/" + kNames[i])));
        // Both parsers must accept the same bytes: this one feeds the member and reference tests,
        // Qt's feeds BuiltinDocs.
        lodestar::Json doc;
        EXPECT_TRUE(lodestar::ParseContentJson(bytes, doc));
        QJsonParseError err{};
        const QJsonDocument q = QJsonDocument::fromJson(
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
        // A root array also parses without an error, but object() would then give BuiltinDocs an
        // empty object, so the root's kind is checked by itself.
        EXPECT_TRUE(q.isObject());
    }
    // The numbers just below and just past the valid range 0 to 11 must give an empty view.
    EXPECT_TRUE(BuiltinContentDocument(-1).empty());
    EXPECT_TRUE(BuiltinContentDocument(12).empty());
}

// Follows a path such as "groups[].perks[].key" (a "[]" step goes into every element of an
// array) and records each place where the member is missing.
void CollectMissing(const lodestar::Json& v, const std::vector<std::string>& steps, size_t at,
                    const std::string& trail, std::vector<std::string>& missing) {
    // The whole path was found. The value at its end is not looked at, so a null or an empty
    // string there still passes.
    if (at == steps.size()) return;
    std::string key = steps[at];
    // The length test keeps a bare "[]" from counting as an array step with an empty name. For
    // "perks[]" the last two of 7 characters match, and the key is cut to "perks".
    const bool each = key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0;
    if (each) key.resize(key.size() - 2);
    const lodestar::Json& child = v.Get(key);
    // The reference from Get does not by itself tell an absent member from a null one, so presence
    // is decided by the member list of the object.
    const bool present = v.kind == lodestar::JsonKind::Object &&
                         std::any_of(v.members.begin(), v.members.end(),
                                     [&](const lodestar::JsonMember& m) { return m.key == key; });
    // Stopping here reports the outermost gap instead of what would lie below it: for
    // "groups[].perks[].key", a second group without perks adds "groups[1].perks".
    if (!present) {
        missing.push_back(trail + key);
        return;
    }
    if (!each) {
        CollectMissing(child, steps, at + 1, trail + key + ".", missing);
        return;
    }
    // An empty array counts as missing, because the loop below would run zero times and the rest
    // of the path would pass unchecked. This is also what gives a path that ends in "[]", such as
    // "travel[]", its meaning: the array must have at least one element.
    if (child.kind != lodestar::JsonKind::Array || child.items.empty()) {
        missing.push_back(trail + key + " (not a non-empty array)");
        return;
    }
    // The index goes into the trail, so the message points at the element at fault. When the path
    // ends here, each call returns at once.
    for (size_t i = 0; i < child.items.size(); ++i)
        CollectMissing(child.items[i], steps, at + 1, trail + key + "[" + std::to_string(i) + "].",
                       missing);
}

// Cuts a path at its dots and leaves any "[]" on its step for CollectMissing to read:
// "groups[].perks[].key" becomes "groups[]", "perks[]" and "key".
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> steps;
    size_t from = 0;
    for (size_t dot; (dot = path.find('.', from)) != std::string::npos; from = dot + 1)
        steps.push_back(path.substr(from, dot - from));
    // The piece after the last dot, or the whole path when it has no dot, as with "title".
    steps.push_back(path.substr(from));
    return steps;
}

// Each row pairs a document number with the paths to follow in it; 7 has no row because the icon
// pack is not JSON. A path through "[]" is required of each element, so adding one here demands
// the member in the whole array.
TEST(BuiltinContent, CarriesEveryMemberThePagesRead) {
    // Members that every element carries in the built-in copies, so a fresh install shows full
    // pages. Members that only some elements have on purpose (a store item's "sku" or
    // "showcase", a coming event's "brings") are left out.
    const std::vector<std::pair<int, std::vector<std::string>>> table = {
        {0,
         {"items[].id", "items[].kindName", "items[].title", "items[].about", "items[].price",
          "items[].picture", "items[].checkoutUrl", "items[].level", "items[].gameItem.icon",
          "items[].gameItem.rarity", "items[].gameItem.slot", "items[].gameItem.stats",
          "items[].gameItem.tradeable"}},
        {1,
         {"title", "about", "starts", "ends", "tiers[].tier", "tiers[].level", "tiers[].reached",
          "tiers[].reward.icon", "tiers[].reward.title", "tiers[].reward.kind",
          "tiers[].reward.rarity", "tiers[].reward.worth", "zones[].name", "zones[].unlocked",
          "item.id", "item.price", "owned"}},
        {2,
         {"packs[].id", "packs[].title", "packs[].about", "packs[].price", "packs[].level",
          "packs[].showcase", "packs[].owned"}},
        {3,
         {"out[].date", "out[].title", "out[].kind", "coming[].date", "coming[].title",
          "coming[].kind", "ends[].date", "ends[].title", "ends[].kind", "seasons[].starts",
          "seasons[].ends"}},
        {4,
         {"id",
          "title",
          "tagline",
          "about",
          "travel[]",
          "places[].name",
          "places[].levels",
          "places[].about",
          "places[].people[].name",
          "places[].people[].count",
          "places[].enemies[].name",
          "places[].enemies[].count",
          "places[].enemies[].icon",
          "places[].missions",
          "places[].eggs[].name",
          "places[].eggs[].count",
          "places[].services[].name",
          "places[].services[].count",
          "people[].name",
          "people[].icon",
          "loot[].name",
          "loot[].about",
          "loot[].icon",
          "totals.levels",
          "totals.places",
          "totals.missions",
          "totals.enemies",
          "totals.people"}},
        {5,
         {"patches[].id", "patches[].title", "patches[].description", "patches[].sources[].id",
          "patches[].sources[].title", "patches[].sources[].state",
          "patches[].sources[].categories", "patches[].sources[].systems",
          "patches[].sources[].mod.description", "patches[].sources[].mod.requires",
          "patches[].sources[].gives", "patches[].sources[].platform"}},
        {6,
         {"summary.slots", "items[].key", "items[].name", "items[].number", "items[].slot",
          "items[].level", "items[].rarity", "items[].tradeable", "items[].icon", "items[].stack",
          "items[].stats", "items[].worth", "items[].price", "items[].vendor", "items[].sell"}},
        {8, {"generated",       "hoursFrom",       "totals.players",   "totals.zorins",
             "totals.worth",    "totals.guilds",   "boards.worth[]",   "boards.zorins[]",
             "boards.rm[]",     "boards.kills[]",  "boards.level[]",   "boards.hours[]",
             "players[].id",    "players[].name",  "players[].level",  "players[].zorins",
             "players[].rm",    "players[].kills", "players[].hours",  "players[].items",
             "players[].worth", "players[].guild", "players[].nano",   "guilds[].id",
             "guilds[].name",   "guilds[].logo",   "guilds[].members", "guilds[].zorins",
             "guilds[].worth",  "guilds[].level"}},
        {9,
         {"hero.kicker",
          "hero.title",
          "hero.line",
          "hero.price",
          "hero.per",
          "hero.button",
          "hero.closedButton",
          "hero.salesOpen",
          "hero.checkoutUrl",
          "hero.plans.kicker",
          "hero.plans.monthly.name",
          "hero.plans.monthly.price",
          "hero.plans.monthly.per",
          "hero.plans.monthly.badge",
          "hero.plans.monthly.fine",
          "hero.plans.monthly.button",
          "hero.plans.monthly.checkoutUrl",
          "hero.plans.lifetime.name",
          "hero.plans.lifetime.price",
          "hero.plans.lifetime.per",
          "hero.plans.lifetime.badge",
          "hero.plans.lifetime.fine",
          "hero.plans.lifetime.button",
          "hero.plans.lifetime.checkoutUrl",
          "videos[].title",
          "videos[].duration",
          "videos[].poster",
          "videos[].url",
          "perksTitle",
          "groups[].title",
          "groups[].summary",
          "groups[].keep",
          "groups[].perks[].key",
          "groups[].perks[].name",
          "groups[].perks[].line",
          "groups[].perks[].image",
          "groups[].perks[].title",
          "groups[].perks[].detail",
          "extrasLine",
          "shop.open",
          "shop.banner",
          "shop.about",
          "shop.checkoutNote",
          "shop.confirming.title",
          "shop.confirming.about",
          "shop.delivered.title",
          "shop.delivered.about",
          "shop.delivered.button",
          "shop.pending.title",
          "shop.pending.about",
          "shop.pending.button",
          "confirming.title",
          "confirming.about",
          "welcome.title",
          "welcome.about",
          "welcome.button",
          "pending.title",
          "pending.about",
          "pending.button"}},
        {10, {"places[]", "mobs[]", "npcs[]", "missions[]", "items"}},
        {11, {"generated", "players", "items"}},
    };
    for (const auto& [doc, paths] : table) {
        SCOPED_TRACE(kNames[doc]);
        lodestar::Json json;
        // A failed parse ends the test, since the paths would otherwise be followed through a
        // value that is not the document.
        ASSERT_TRUE(lodestar::ParseContentJson(BuiltinContentDocument(doc), json));
        std::vector<std::string> missing;
        for (const std::string& path : paths) CollectMissing(json, Split(path), 0, "", missing);
        // The message is evaluated just when the expectation fails, so front() is never called on
        // an empty vector. It shows the first gap of this document; the loop then goes on to the
        // next one.
        EXPECT_TRUE(missing.empty()) << "missing: " << missing.front();
    }
}

// Checks links that no single document can show to be broken: an id in one must be found in
// another.
TEST(BuiltinContent, ReferencesBetweenDocumentsResolve) {
    auto parse = [](int doc) {
        lodestar::Json json;
        lodestar::ParseContentJson(BuiltinContentDocument(doc), json);
        return json;
    };
    // These values must outlive the lookups below, since storeItem returns a pointer into store.
    const lodestar::Json store = parse(0), pass = parse(1), dlc = parse(2), showcase = parse(4),
                         players = parse(8);
    auto storeItem = [&](const std::string& id) {
        for (const lodestar::Json& it : store.Get("items").items)
            if (it.Get("id").AsString() == id) return &it;
        // The cast gives both return statements the same type; a plain nullptr would make the
        // lambda's return type deduction fail.
        return static_cast<const lodestar::Json*>(nullptr);
    };
    // The pass button and the showcase's "Get it" open store items.
    EXPECT_NE(storeItem(pass.Get("item").Get("id").AsString()), nullptr);
    // One match is enough for each flag. The showcase's id has to be named both by a store item
    // and by a pack, so that it can be bought and is listed.
    bool showcaseSold = false, showcaseListed = false;
    for (const lodestar::Json& it : store.Get("items").items)
        showcaseSold |= it.Get("showcase").AsString() == showcase.Get("id").AsString();
    for (const lodestar::Json& pack : dlc.Get("packs").items)
        showcaseListed |= pack.Get("showcase").AsString() == showcase.Get("id").AsString();
    EXPECT_TRUE(showcaseSold);
    EXPECT_TRUE(showcaseListed);
    // Every board's ids name players, so the leader cards and rows are all filled.
    std::set<int64_t> ids;
    // The fallbacks differ, 0 for a player and -1 for a board entry, so a board id that is no
    // number does not match a player whose id is no number either.
    for (const lodestar::Json& p : players.Get("players").items)
        ids.insert(p.Get("id").AsInteger(0));
    // Goes over whatever boards the document has, so a board added later is checked without a
    // change here.
    for (const lodestar::JsonMember& board : players.Get("boards").members)
        for (const lodestar::Json& id : board.value.items)
            EXPECT_TRUE(ids.count(id.AsInteger(-1))) << board.key;
}

TEST(BuiltinContent, PlayerDataSaysWhenItWasTaken) {
    // The staleness test reads "generated" of both documents: the built-in copies carry the Unix
    // time their figures were taken.
    for (int doc : {8, 11}) {
        SCOPED_TRACE(kNames[doc]);
        lodestar::Json json;
        ASSERT_TRUE(lodestar::ParseContentJson(BuiltinContentDocument(doc), json));
        // The kind is checked apart from the value, so a time written as a quoted string fails
        // even if its digits are right.
        EXPECT_EQ(json.Get("generated").kind, lodestar::JsonKind::Number);
        EXPECT_GT(json.Get("generated").AsInteger(0), 1767225600);  // 2026-01-01
    }
}

// Checks the pack in both directions: each picture that is named must be there, decode and have
// the right size, and the final count shows that the pack holds no others.
TEST(BuiltinIconPack, HoldsEveryPictureTheDocumentsNameAtItsSize) {
    const std::string_view pack = BuiltinContentDocument(kIconPack);
    ASSERT_TRUE(lodestar::IsIconPack(pack));
    const lodestar::IconIndexMap index = lodestar::ReadIconPackIndex(pack);

    // Gives a null image for a name not in the index, for an entry whose bytes cannot be taken
    // from the pack and for bytes Qt cannot decode, so the callers' single isNull check covers the
    // three cases.
    auto image = [&](const std::string& name) {
        const auto it = index.find(name);
        if (it == index.end()) return QImage();
        std::string_view bytes;
        if (!lodestar::IconEntryBytes(pack, it->second, &bytes)) return QImage();
        return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };

    // These pictures come from a fixed table and not from the documents, and each row carries its
    // own size instead of taking one from a kind.
    for (const iconpack::SiteImage& s : iconpack::kSiteImages) {
        SCOPED_TRACE(s.name);
        const QImage img = image(s.name);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), s.width);
        EXPECT_EQ(img.height(), s.height);
    }

    // Keeps the kind under which each name was first seen. Its size is later added to the number
    // of site images and compared with the index: 120 names and 5 site images would need exactly
    // 125 entries. The sum is right just as long as no document names a site image.
    std::map<std::string, iconpack::IconKind> named;
    iconpack::ForEachIconRef(
        BuiltinDocs(), [&](const QByteArray& name, iconpack::IconKind kind, const QByteArray&) {
            // One picture serves one purpose: an item icon that is also a perk picture would be
            // drawn at the wrong size and shape in one of the two places.
            const auto [known, added] = named.emplace(name.toStdString(), kind);
            // On the first sighting this compares the kind with itself; on a later one it compares
            // with the kind recorded first.
            EXPECT_EQ(known->second, kind) << name.toStdString() << " is named as two kinds";
            // A name can be referred to many times, but its picture is decoded and measured once.
            if (!added) return;
            SCOPED_TRACE(name.toStdString());
            const QImage img = image(name.toStdString());
            // A failed assertion leaves this callback and not the test, so the remaining
            // references are still checked.
            ASSERT_FALSE(img.isNull());
            int w = 0, h = 0;
            iconpack::KindSize(kind, &w, &h);
            EXPECT_EQ(img.size(), QSize(w, h));
        });
    // Every document that shows pictures names some, and the reference forms resolve to names.
    EXPECT_GT(named.size(), 100u);
    // These three names guard the ways of finding references: if one form stopped being
    // recognised, the checks in the callback would silently not run for it.
    EXPECT_TRUE(named.count("zenith_video_lanterns"));  // given as an address with "#"
    EXPECT_TRUE(named.count("nano_1"));
    EXPECT_TRUE(named.count("guild_lantern"));
    // Nothing in the pack is left over from a picture that no document names any more.
    EXPECT_EQ(index.size(), named.size() + std::size(iconpack::kSiteImages));
}

// One run of the tool: LayOutTree puts icons.pack into dir, the tool is told to write to "tree"
// below it, and run keeps the exit code and error text for the tests to read.
struct Tree {
    twtest::TempDir dir;
    twtest::ProcessResult run;
};

// Runs the content tree tool over `content` (default: the source documents) with the built pack.
void LayOutTree(Tree& t, const std::string& content = {}) {
    // The tool takes the pack as a file path, so the file has to be written before the process
    // starts.
    twtest::WriteFile(t.dir / "icons.pack", BuiltinContentDocument(kIconPack));
    std::vector<std::string> argv = {
        TW_PYTHON, twtest::SourcePath("tools/content_tree/content_tree.py").string(),
        (t.dir / "tree").string(), "--pack", (t.dir / "icons.pack").string()};
    if (!content.empty()) {
        argv.push_back("--content");
        argv.push_back(content);
    }
    // The exit code is left to the caller, because one test expects the run to fail.
    t.run = twtest::RunProcess(argv);
}

TEST(ContentTree, ServesTheBuiltinDocumentsUnderTheirHashes) {
    Tree t;
    LayOutTree(t);
    // Without a successful run there is no tree to read, so the test stops here and shows the
    // tool's own error text.
    ASSERT_EQ(t.run.exitCode, 0) << t.run.err;
    const std::string indexBytes = twtest::ReadFile(t.dir / "tree/lodestar/index.json");
    EXPECT_LE(indexBytes.size(), 65536u);
    lodestar::Json index;
    ASSERT_TRUE(lodestar::ParseContentJson(indexBytes, index));
    const lodestar::Json& files = index.Get("files");
    // Together with the loop below, which looks up each of the twelve names, this count rules out
    // extra entries.
    EXPECT_EQ(files.Size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(kNames[i]);
        const std::string served = twtest::ReadFile(t.dir / ("tree/lodestar/" + kNames[i]));
        // The icon pack is included here, unlike in the JSON tests. The first check ties the
        // served file to the built-in bytes, the second ties the index to the served file.
        EXPECT_EQ(served, std::string(BuiltinContentDocument(i)));
        EXPECT_EQ(files.Get(kNames[i]).AsString(), lodestar::Sha256Hex(served));
    }
}

TEST(ContentTree, RefusesADocumentWhoseRootIsNoObject) {
    Tree t;
    // Lays out a content folder in which document 3, calendar.json, is valid JSON with an array as
    // its root. The others are the built-in copies, so that root is the one thing to refuse; the
    // pack is left out because it is passed by --pack.
    for (int i = 0; i < 12; ++i)
        if (i != kIconPack)
            twtest::WriteFile(
                t.dir / ("content/" + kNames[i]),
                i == 3 ? std::string("[1, 2]") : std::string(BuiltinContentDocument(i)));
    LayOutTree(t, (t.dir / "content").string());
    EXPECT_NE(t.run.exitCode, 0);
    // Failing is not enough: the message must name the document, which also shows that the run did
    // not fail for some unrelated reason.
    EXPECT_NE(t.run.err.find("calendar.json"), std::string::npos) << t.run.err;
    EXPECT_FALSE(std::filesystem::exists(t.dir / "tree"));  // nothing half written
}

}  // namespace
