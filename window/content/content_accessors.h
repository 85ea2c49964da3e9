// Questions about the content that several pages ask, answered from the pinned snapshot with the
// miss rules of Json (none of them fails). Window thread only; the references point into the
// pinned snapshot and stay valid until the next PinLatestContent.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

#include "window/content/json.h"

namespace lodestar {

// Zenith "hero" / "salesOpen" is truthy.
bool IsSalesOpen();
// Zenith "shop" / "open" is truthy.
bool IsShopOpen();
// With plans = Zenith "hero" / "plans": "monthly" is not Null, and "lifetime" has a String
// "checkoutUrl" and a String "price".
bool ArePlansBuyable();
// plans / "lifetime" when the lifetime plan is chosen and the plans are buyable, else
// plans / "monthly" (possibly the shared null).
const Json& GetSelectedPlan(bool lifetimeChosen);
// The same with the membership page's own choice (see SetLifetimeChosenSource).
const Json& GetSelectedPlan();
// The membership page registers where its lifetime choice is read (lifetimeChosen of its
// page state); without one the choice counts as not set.
void SetLifetimeChosenSource(std::function<bool()> source);
// Json::Size of Zenith "videos", at most 3.
uint64_t VideoCount();
// The Showcase document when the identifier is not empty and equals its "id" as text; else null.
const Json* FindShowcase(std::string_view id);
// The first element of Store "items" whose "id" as text equals the identifier; else null.
const Json* FindStoreItem(std::string_view id);
// ItemSources "places" element at the index as text; empty for a negative or missing index.
QString GetPlaceName(int64_t index);

}  // namespace lodestar
