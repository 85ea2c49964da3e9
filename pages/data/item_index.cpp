/*
 * Joins the item, source and owner documents into one static index and turns its entries into
 * short display texts. The maps hold pointers into the pinned snapshot's JSON, so the index keeps
 * that snapshot alive beside them. Lookups by key go through CurrentItemIndex, which pins content
 * and rebuilds the index when the snapshot differs; the text builders rest on those lookups. A
 * pointer or reference taken from a lookup should therefore not be kept past a later call that may
 * rebuild.
 */
#include "pages/data/item_index.h"

#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "window/content/content_accessors.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/toolkit/chips.h"

namespace lodestar {

// The position here is also the position in ItemIndex::kindCounts, so reordering moves the counts
// too. WhereToGetItSummary spells out the short keys itself and follows its own order of
// preference.
const std::array<SourceKind, 5> SourceKinds = {{
    {"drop", "d", u"Drop", u"Drops", 0xFFFFA23A},
    {"crate", "c", u"C.A.S.K.", u"C.A.S.K.s", 0xFF6FD3FF},
    {"vendor", "v", u"Vendor", u"Vendors", 0xFF86E83F},
    {"mission", "m", u"Mission", u"Missions", 0xFFFFE53B},
    {"other", "o", u"Other", u"Other ways", 0xFFFFAAE2},
}};

namespace {

const Json kNull;

ItemIndex& TheIndex() {
    static ItemIndex index;
    return index;
}

// Stores addresses, not copies, so the object must outlive the map. A repeated key keeps its last
// value, and a document that is not an object leaves the map empty.
void AddMembers(JsonByKey& map, const Json& object) {
    if (object.kind != JsonKind::Object) return;
    for (const JsonMember& m : object.members) map[m.key] = &m.value;
}

// Presence is enough: an empty list still counts as holding the kind, whereas WhereToGetItSummary
// asks for at least one row.
bool HoldsKind(const Json& entry, const SourceKind& kind) {
    return entry.Get(kind.shortKey).kind != JsonKind::Null;
}

void Rebuild(ItemIndex& index) {
    index = ItemIndex{};
    // The snapshot is held before any pointer into its documents is stored.
    index.snapshot = PinnedContent();
    for (const Json& item : GetContentDoc(ContentDoc::Economy).Get("items").items) {
        index.itemsByKey[item.Get("key").AsString()] = &item;
    }
    AddMembers(index.sourcesByKey, GetContentDoc(ContentDoc::ItemSources).Get("items"));
    AddMembers(index.ownersByKey, GetContentDoc(ContentDoc::ItemOwners).Get("items"));
    // Counts run over the economy items, so source or owner entries with an unknown key add
    // nothing. An item with both "d" and "v" raises kindCounts[0] and kindCounts[2], so the counts
    // can sum to more than the number of items.
    for (const auto& [key, item] : index.itemsByKey) {
        (void)item;
        const auto it = index.sourcesByKey.find(key);
        const Json& entry = it == index.sourcesByKey.end() ? kNull : *it->second;
        bool any = false;
        for (std::size_t k = 0; k < SourceKinds.size(); ++k) {
            if (HoldsKind(entry, SourceKinds[k])) {
                ++index.kindCounts[k];
                any = true;
            }
        }
        if (!any) ++index.noKnownWayCount;
        // An owners entry counts by being there, even if its number of copies is 0.
        if (index.ownersByKey.count(key)) ++index.ownedItemCount;
    }
}

const Json* Lookup(const JsonByKey& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

QString Str(const Json& v) { return WidenUtf8(v.AsString()); }

// Indexes a table row; a negative index picks the first row.
const Json& TableRow(const char* table, std::int64_t index) {
    // The clamp comes before the unsigned cast, which would turn -1 into a huge position.
    return GetContentDoc(ContentDoc::ItemSources)
        .Get(table)
        .At(std::uint64_t(std::max<std::int64_t>(index, 0)));
}

}  // namespace

const ItemIndex& CurrentItemIndex() {
    CurrentContent();  // pins a snapshot when none is pinned yet
    ItemIndex& index = TheIndex();
    // Two null snapshots compare equal, so the second test is what forces a build while the index
    // holds none.
    if (index.snapshot != PinnedContent() || !index.snapshot) Rebuild(index);
    return index;
}

const Json* FindEconomyItem(std::string_view key) {
    return Lookup(CurrentItemIndex().itemsByKey, key);
}

const Json& FindItemSources(std::string_view key) {
    const Json* entry = Lookup(CurrentItemIndex().sourcesByKey, key);
    return entry ? *entry : kNull;
}

// An owners entry is a pair, copies first and then holders; without an entry both come out as 0.
std::int64_t GetItemOwnerCounts(std::string_view key, std::int64_t* players) {
    const Json* pair = Lookup(CurrentItemIndex().ownersByKey, key);
    if (players) *players = pair ? pair->At(1).AsInteger(0) : 0;
    return pair ? pair->At(0).AsInteger(0) : 0;
}

// A key without a sources entry reads as null, so it matches "none" and no other filter. An
// unknown filter name matches nothing.
bool ItemHasSource(std::string_view key, std::string_view filterName) {
    const Json& entry = FindItemSources(key);
    if (filterName == kNoKnownWayFilter) {
        for (const SourceKind& kind : SourceKinds) {
            if (HoldsKind(entry, kind)) return false;
        }
        return true;
    }
    for (const SourceKind& kind : SourceKinds) {
        if (filterName == kind.filterName) return HoldsKind(entry, kind);
    }
    return false;
}

QString ItemDisplayName(std::string_view key) {
    if (const Json* item = FindEconomyItem(key)) return Str(item->Get("name"));
    return WidenUtf8(key);
}

QString CrateName(std::int64_t crateNumber) {
    return ItemDisplayName("chest/" + std::to_string(crateNumber));
}

QString FormatInCrate(const Json& row, std::uint64_t position) {
    const Json& v = row.At(position);
    if (v.kind != JsonKind::Number || v.AsInteger(0) == 0) return {};
    return QStringLiteral("in ") + CrateName(v.AsInteger(0));
}

// Takes the first that applies: a vendor row not tied to a crate, a drop, a mission, a crate,
// another way. Only the first row of the chosen kind is told.
QString WhereToGetItSummary(std::string_view key) {
    const Json& e = FindItemSources(key);
    const Json& vendors = e.Get("v");
    for (std::uint64_t i = 0; i < vendors.Size(); ++i) {
        const Json& row = vendors.At(i);
        const Json& crate = row.At(2);
        // A non-zero crate number ties this offer to a crate, so the search moves on to the next
        // vendor row.
        if (crate.kind == JsonKind::Number && crate.AsInteger(0) != 0) continue;
        const QString name = Str(TableRow("npcs", row.At(0).AsInteger(0)).At(0));
        const Json& barter = row.At(3);
        QString price;
        // A barter list replaces the zorin price. Its first pair is amount and item key, so [5,
        // "hat/2"] reads as 5 × that item's name.
        if (barter.Size() > 0) {
            const Json& pair = barter.At(0);
            price = FormatThousands(pair.At(0).AsInteger(0)) + QStringLiteral(" × ") +
                    ItemDisplayName(pair.At(1).AsString());
        } else {
            price = FormatThousands(row.At(1).AsInteger(0)) + QStringLiteral(" zorins");
        }
        return QStringLiteral("Sold by ") + name + QStringLiteral(" for ") + price;
    }
    if (e.Get("d").Size() > 0) {
        const Json& row = e.Get("d").At(0);
        const Json& enemy = row.At(0);
        // A negative index stands for any enemy. It must be caught before TableRow, which would
        // clamp it to 0 and name the first mob.
        if (enemy.kind == JsonKind::Number && enemy.AsInteger(0) < 0) {
            const double chance = row.At(1).kind == JsonKind::Number ? row.At(1).number : 0;
            return QStringLiteral("Any enemy, ") + DropChanceText(chance) +
                   QStringLiteral(" a kill");
        }
        const Json& mob = TableRow("mobs", enemy.AsInteger(0));
        QString text = Str(mob.At(0)) + QStringLiteral(" (level ") +
                       QString::number(mob.At(1).AsInteger(0)) + QStringLiteral(")");
        const QString place = ShortPlaceName(mob.At(2).AsInteger(-1));
        if (!place.isEmpty()) text += QStringLiteral(" in ") + place;
        return text;
    }
    if (e.Get("m").Size() > 0) {
        return QStringLiteral("Mission: ") +
               Str(TableRow("missions", e.Get("m").At(0).At(0).AsInteger(0)).At(0));
    }
    if (e.Get("c").Size() > 0) {
        return QStringLiteral("Inside ") + CrateName(e.Get("c").At(0).At(0).AsInteger(0));
    }
    if (e.Get("o").Size() > 0) return Str(e.Get("o").At(0).At(0));
    return QStringLiteral("No known way to get it right now");
}

QString DropChanceText(double chance) {
    // The parser takes NaN; it reads as no chance rather than as an integer of nothing.
    if (std::isnan(chance)) chance = 0;
    // From 0.995 up, whole percents would round to 100%, so the word is used instead. Below 0.095
    // the odds read better as a ratio: 0.0125 gives 1 / 0.0125, "1 in 80". The 1e-9 floor keeps a
    // chance of 0 from dividing by zero and caps the ratio at one in a billion.
    if (chance >= 0.995) return QStringLiteral("Always");
    if (chance >= 0.095) return FormatFixed(chance * 100, 0) + QLatin1Char('%');
    return QStringLiteral("1 in ") +
           FormatThousands(std::int64_t(std::llround(1.0 / std::max(chance, 1e-9))));
}

QString FormatZorins(std::int64_t amount) {
    if (amount <= 0) return QStringLiteral("–");
    return FormatThousands(amount) + QStringLiteral(" zorins");
}

QString FormatItemStats(const Json& item) {
    const Json& stats = item.Get("stats");
    if (stats.kind != JsonKind::Object) return {};
    QStringList parts;
    for (const JsonMember& m : stats.members) {
        parts << WidenUtf8(m.key) + QLatin1Char(' ') + FormatThousands(m.value.AsInteger(0));
    }
    return parts.join(QStringLiteral(" · "));
}

QString ItemSlotLabel(std::string_view slot) {
    static const std::map<std::string, QString, std::less<>> labels = {
        {"hat", "Hats"},         {"glass", "Glasses"},  {"back", "Backs"},
        {"shirt", "Shirts"},     {"pants", "Pants"},    {"shoes", "Shoes"},
        {"vehicle", "Vehicles"}, {"weapon", "Weapons"}, {"general", "General"},
        {"chest", "Crates"},
    };
    // A slot missing from the table falls back to its own key with a capital, so "pet" gives
    // "Pet".
    const auto it = labels.find(slot);
    return it != labels.end() ? it->second : CapitalizeFirst(WidenUtf8(slot));
}

QString ShortPlaceName(std::int64_t placeIndex) {
    const QString place = GetPlaceName(placeIndex);
    const QString sep = QStringLiteral(" – ");
    const qsizetype at = place.indexOf(sep);
    // Cuts after the first separator only, so "A – B – C" gives "B – C". A name with an opening
    // bracket stays whole.
    if (place.size() >= 3 && at >= 0 && !place.contains(QLatin1Char('('))) {
        return place.mid(at + sep.size());
    }
    return place;
}

bool ByteOrderLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    // An empty view may have a null data pointer, which memcmp must not get even for zero bytes.
    // Equal texts give false, as a sort's comparison requires.
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

QString FormatFixed(double value, int decimals) {
    char text[64];
    // snprintf cuts a very long number at 63 characters instead of running past the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

ClickHandler OpenEconomyItemWindow(std::string key) { return OpenItemOverlay("eco:" + key); }

}  // namespace lodestar
