// The item index of the economy documents and the short texts the data pages build from it.
//
// Three documents describe the game's items by one key ("slot/number"): the economy document
// lists them, the item-sources document says where each can be got, the item-owners document
// counts the copies players hold. The index joins them by key for one content snapshot; it is
// rebuilt when the pinned snapshot changes. Window thread only.
//
// Index:
//   SourceKind, SourceKinds, kNoKnownWayFilter   the five ways of getting an item
//   ItemIndex, CurrentItemIndex                  the joined maps and counts of a snapshot
//   FindEconomyItem, FindItemSources, GetItemOwnerCounts, ItemHasSource   lookups
//   ItemDisplayName, CrateName, FormatInCrate, WhereToGetItSummary, DropChanceText,
//   FormatZorins, FormatItemStats, ItemSlotLabel, ShortPlaceName       texts
//   OpenEconomyItemWindow                        the click body that opens an item's window
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "window/content/content.h"
#include "window/content/json.h"
#include "window/toolkit/action.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// One way of getting an item; shortKey names its list in an item's sources entry.
struct SourceKind {
    const char* filterName;
    const char* shortKey;
    const char16_t* singular;
    const char16_t* plural;
    Argb colour;
};
// Drops, C.A.S.K.s, vendors, missions, other ways: the order of counts, chips and sections.
extern const std::array<SourceKind, 5> SourceKinds;
// The filter name of items that hold none of the five kinds ("No known way").
inline constexpr const char* kNoKnownWayFilter = "none";

using JsonByKey = std::map<std::string, const Json*, std::less<>>;

struct ItemIndex {
    ContentPtr snapshot;  // held so the maps' values stay valid; compared by identity
    JsonByKey itemsByKey;
    JsonByKey sourcesByKey;
    JsonByKey ownersByKey;
    std::array<std::uint64_t, 5> kindCounts{};
    std::uint64_t noKnownWayCount = 0;
    std::uint64_t ownedItemCount = 0;
};

// The index of the pinned snapshot, rebuilt first when the snapshot changed.
const ItemIndex& CurrentItemIndex();
// The economy item of the key, or nullptr.
const Json* FindEconomyItem(std::string_view key);
// The key's sources entry, or the shared null value.
const Json& FindItemSources(std::string_view key);
// Copies of the item among the players (0 when not counted); players gets the holders.
std::int64_t GetItemOwnerCounts(std::string_view key, std::int64_t* players = nullptr);
// Whether the item's sources hold the kind of that filter name ("none": no kind at all).
bool ItemHasSource(std::string_view key, std::string_view filterName);

// The item's name (even an empty one) when it exists, else the key.
QString ItemDisplayName(std::string_view key);
// ItemDisplayName of "chest/" + the crate number.
QString CrateName(std::int64_t crateNumber);
// "in " + the crate's name when row[position] is a non-zero number; else empty.
QString FormatInCrate(const Json& row, std::uint64_t position);
// One line telling the first way to get the item.
QString WhereToGetItSummary(std::string_view key);
// "Always", "50%" or "1 in 80" for a chance between 0 and 1 (NaN counts as 0).
QString DropChanceText(double chance);
// "–" for 0 or less; else the grouped amount and " zorins".
QString FormatZorins(std::int64_t amount);
// "Armour 4 · Wits 3" from the item's "stats"; empty without stats.
QString FormatItemStats(const Json& item);
// The plural label of a slot key ("hat" gives "Hats", "chest" gives "Crates").
QString ItemSlotLabel(std::string_view slot);
// The place's name without its region ("Ward Seven – Lantern Square" gives "Lantern Square").
QString ShortPlaceName(std::int64_t placeIndex);
// Plain unsigned byte order of two UTF-8 texts (never a locale's collation); a prefix comes first.
bool ByteOrderLess(std::string_view a, std::string_view b);
// The value with that many decimals as C's printf rounds it (3.25 gives 3.2 at one decimal).
QString FormatFixed(double value, int decimals);
// Sets the overlay id to "eco:" + key and returns Repaint.
ClickHandler OpenEconomyItemWindow(std::string key);

}  // namespace lodestar
