/*
 * Checks how the accessors read values from the pinned content snapshot, including fields that are
 * absent or of the wrong type. Use builds a snapshot from JSON text, publishes it and pins it; the
 * accessors take no document argument and answer from what was pinned last. Each call of Use
 * replaces all four documents, because an omitted one becomes an empty object. Nothing unpins the
 * snapshot afterwards, so each test starts with its own Use.
 */
#include "window/content/content_accessors.h"

#include <gtest/gtest.h>

#include "window/content/content.h"

namespace lodestar {
namespace {

// Publishes and pins a snapshot holding the given Zenith, Store, Showcase and ItemSources.
void Use(const std::string& zenith, const std::string& store = "{}",
         const std::string& showcase = "{}", const std::string& sources = "{}") {
    auto c = std::make_shared<Content>();
    ParseContentJson(zenith, c->docs[static_cast<size_t>(ContentDoc::Zenith)]);
    ParseContentJson(store, c->docs[static_cast<size_t>(ContentDoc::Store)]);
    ParseContentJson(showcase, c->docs[static_cast<size_t>(ContentDoc::Showcase)]);
    ParseContentJson(sources, c->docs[static_cast<size_t>(ContentDoc::ItemSources)]);
    PublishContent(std::move(c));
    // Readers see the pinned snapshot, not the newest one, so publishing without this pin could
    // leave them on the previous data.
    PinLatestContent();
}

TEST(ContentAccessors, SalesAndShopOpen) {
    // The flags go by truthiness, not by a strict boolean: zero, empty text, null and false mean
    // closed, while any other text, even "no", and empty containers mean open.
    struct {
        const char* value;
        bool open;
    } cases[] = {{"0", false}, {"\"\"", false},  {"null", false}, {"false", false},
                 {"1", true},  {"\"no\"", true}, {"{}", true},    {"[]", true}};
    for (const auto& c : cases) {
        Use(std::string("{\"hero\":{\"salesOpen\":") + c.value + "},\"shop\":{\"open\":" + c.value +
            "}}");
        EXPECT_EQ(IsSalesOpen(), c.open) << c.value;
        EXPECT_EQ(IsShopOpen(), c.open) << c.value;
    }
    // Here even the enclosing hero and shop objects are absent, which reads as closed.
    Use("{}");
    EXPECT_FALSE(IsSalesOpen());
    EXPECT_FALSE(IsShopOpen());
}

TEST(ContentAccessors, Plans) {
    const std::string buyable =
        R"({"hero":{"plans":{"monthly":{"price":"$5"},"lifetime":{"price":"$99","checkoutUrl":"https://x/"}}}})";
    Use(buyable);
    EXPECT_TRUE(ArePlansBuyable());
    EXPECT_EQ(GetSelectedPlan(true).Get("price").text, "$99");
    EXPECT_EQ(GetSelectedPlan(false).Get("price").text, "$5");
    // Without an argument the choice comes from the registered source, and with none registered
    // the monthly plan is used.
    EXPECT_EQ(GetSelectedPlan().Get("price").text, "$5");
    SetLifetimeChosenSource([] { return true; });
    EXPECT_EQ(GetSelectedPlan().Get("price").text, "$99");
    // The source outlives this test, so it is taken out again; otherwise later calls without an
    // argument would still pick the lifetime plan.
    SetLifetimeChosenSource({});

    // A numeric lifetime price does not count as a price. The plans are then not buyable, and even
    // an explicit request for the lifetime plan gets the monthly one.
    Use(R"({"hero":{"plans":{"monthly":{"price":"$5"},"lifetime":{"price":99,"checkoutUrl":"https://x/"}}}})");
    EXPECT_FALSE(ArePlansBuyable());
    EXPECT_EQ(GetSelectedPlan(true).Get("price").text, "$5");
    Use(R"({"hero":{"plans":{"lifetime":{"price":"$99","checkoutUrl":"https://x/"}}}})");
    EXPECT_FALSE(ArePlansBuyable());
    // The fallback goes to the monthly plan, which is absent here, so the result is Null although
    // a lifetime plan exists.
    EXPECT_EQ(GetSelectedPlan(true).kind, JsonKind::Null);
    Use(R"({"hero":{"plans":{"monthly":0,"lifetime":{"price":"$99","checkoutUrl":"u"}}}})");
    EXPECT_TRUE(ArePlansBuyable());  // the monthly plan's fields are not looked at
}

TEST(ContentAccessors, VideoCount) {
    // The count stops at 3, an object counts by its members, and text counts as 0 whatever its
    // length.
    struct {
        const char* videos;
        uint64_t count;
    } cases[] = {{"[1,2,3,4,5]", 3}, {"[1,2]", 2}, {"\"text\"", 0}, {"{\"a\":1,\"b\":2}", 2}};
    for (const auto& c : cases) {
        Use(std::string("{\"videos\":") + c.videos + "}");
        EXPECT_EQ(VideoCount(), c.count) << c.videos;
    }
    Use("{}");
    EXPECT_EQ(VideoCount(), 0u);
}

TEST(ContentAccessors, FindStoreItemAndShowcase) {
    Use("{}", R"({"items":[{"name":"no id"},{"id":"a"},{"id":7},{"id":"a","second":true}]})",
        R"({"id":"emberreach"})");
    // Ids are compared as text, so the number 7 is found as "7" and an item without an id is found
    // under "". Of two items with the same id the first wins.
    ASSERT_NE(FindStoreItem("a"), nullptr);
    EXPECT_FALSE(FindStoreItem("a")->Get("second").Truthy());
    ASSERT_NE(FindStoreItem("7"), nullptr);
    EXPECT_EQ(FindStoreItem("7")->Get("id").number, 7);
    ASSERT_NE(FindStoreItem(""), nullptr);
    EXPECT_EQ(FindStoreItem("")->Get("name").text, "no id");
    EXPECT_EQ(FindStoreItem("b"), nullptr);
    EXPECT_NE(FindShowcase("emberreach"), nullptr);
    EXPECT_EQ(FindShowcase("Emberreach"), nullptr);
    EXPECT_EQ(FindShowcase(""), nullptr);

    // An object in place of the items array is not searched, and an empty showcase id never
    // matches, not even an empty request.
    Use("{}", R"({"items":{"id":"a"}})", R"({"id":""})");
    EXPECT_EQ(FindStoreItem("a"), nullptr);
    EXPECT_EQ(FindShowcase(""), nullptr);
}

TEST(ContentAccessors, PlaceNames) {
    Use("{}", "{}", "{}", R"({"places":["Emberreach",12,"Caverns"]})");
    EXPECT_EQ(GetPlaceName(0), "Emberreach");
    // A number in the list is returned as its text. Index 3 is the first one past the end and,
    // like a negative index, gives an empty name.
    EXPECT_EQ(GetPlaceName(1), "12");
    EXPECT_EQ(GetPlaceName(3), "");
    EXPECT_EQ(GetPlaceName(-1), "");
    EXPECT_EQ(GetPlaceName(INT64_MIN), "");
    // Text is not indexed by character, so index 0 gives an empty name and not "E".
    Use("{}", "{}", "{}", R"({"places":"Emberreach"})");
    EXPECT_EQ(GetPlaceName(0), "");
}

}  // namespace
}  // namespace lodestar
