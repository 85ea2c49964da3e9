/*
 * Answers page questions by walking the pinned documents with chained Get calls, so a missing
 * level falls through to a default answer instead of an error. Nothing is cached here, and each
 * call reads whatever snapshot is pinned at that moment. The only state is the registered callback
 * that tells whether the lifetime plan is chosen.
 */
#include "window/content/content_accessors.h"

#include "window/content/content.h"
#include "window/content/json_text.h"

namespace lodestar {
namespace {

std::function<bool()>& LifetimeChosenSource() {
    static std::function<bool()> source;
    return source;
}

const Json& Plans() { return GetContentDoc(ContentDoc::Zenith).Get("hero").Get("plans"); }

}  // namespace

bool IsSalesOpen() {
    return GetContentDoc(ContentDoc::Zenith).Get("hero").Get("salesOpen").Truthy();
}

bool IsShopOpen() { return GetContentDoc(ContentDoc::Zenith).Get("shop").Get("open").Truthy(); }

bool ArePlansBuyable() {
    const Json& plans = Plans();
    const Json& lifetime = plans.Get("lifetime");
    return plans.Get("monthly").kind != JsonKind::Null &&
           lifetime.Get("checkoutUrl").kind == JsonKind::String &&
           lifetime.Get("price").kind == JsonKind::String;
}

const Json& GetSelectedPlan(bool lifetimeChosen) {
    // A lifetime choice without a complete lifetime offer falls back to the monthly plan.
    if (lifetimeChosen && ArePlansBuyable()) return Plans().Get("lifetime");
    return Plans().Get("monthly");
}

const Json& GetSelectedPlan() {
    const auto& source = LifetimeChosenSource();
    // Calling an empty std::function throws, so an unregistered source is read as false.
    return GetSelectedPlan(source ? source() : false);
}

void SetLifetimeChosenSource(std::function<bool()> source) {
    LifetimeChosenSource() = std::move(source);
}

uint64_t VideoCount() {
    const uint64_t n = GetContentDoc(ContentDoc::Zenith).Get("videos").Size();
    // Caps the count: 5 listed videos give 3, and 2 give 2.
    return n < 3 ? n : 3;
}

const Json* FindShowcase(std::string_view id) {
    // A Showcase without an "id" reads as empty text, which an empty identifier would otherwise
    // match.
    if (id.empty()) return nullptr;
    const Json& showcase = GetContentDoc(ContentDoc::Showcase);
    return showcase.Get("id").AsString() == id ? &showcase : nullptr;
}

const Json* FindStoreItem(std::string_view id) {
    const Json& items = GetContentDoc(ContentDoc::Store).Get("items");
    if (items.kind != JsonKind::Array) return nullptr;
    for (const Json& item : items.items) {
        if (item.Get("id").AsString() == id) return &item;
    }
    return nullptr;
}

QString GetPlaceName(int64_t index) {
    // Must precede the cast, which would turn -1 into a huge unsigned index.
    if (index < 0) return QString();
    return JsonArrayItemText(GetContentDoc(ContentDoc::ItemSources).Get("places"),
                             static_cast<uint64_t>(index));
}

}  // namespace lodestar
