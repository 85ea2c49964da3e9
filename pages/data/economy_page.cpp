/*
 * Paints the economy page, a filterable and sortable table of items below a headline and the
 * leaderboards, and holds the click bodies that change its filters. Those click bodies edit the
 * shared EconomyViewState and ask for a repaint; they never touch the list itself. The next paint
 * turns the state into a key, and rebuilds and sorts the list when that key or the pinned content
 * differs from the last one. The paint then measures the leaderboards, since everything below them
 * depends on their height, draws the upper sections as cached blocks, and last draws the rows that
 * meet the visible band. The list holds raw pointers into the economy document, so it must be
 * refreshed before any row is read.
 */
#include "pages/data/economy_page.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "pages/data/data_drawing.h"
#include "pages/data/item_index.h"
#include "pages/data/item_window.h"
#include "pages/data/leaderboards.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

EconomyView& View() { return EconomyViewState; }

// A table column: its left edge, its heading and what a click on the heading sorts by. A sorts of
// -1 gets no hit region in DrawTableHeader.
struct Column {
    float x;
    const char* title;
    int sorts;  // an EconomySortColumn, -1 for none
};
// The x values are repeated as literals in DrawEconomyItemRow and DrawWhereCell, so a column moved
// here must be moved there too. The sorts numbers are cast straight to EconomySortColumn and must
// follow that enum's values.
constexpr Column kColumns[] = {
    {32, "Icon", -1},    {80, "Name", 5},    {304, "Slot", -1},
    {366, "Level", 1},   {412, "Rarity", 2}, {514, "Where to get it", -1},
    {842, "Owned", 6},   {918, "Price", 3},  {980, "Worth", 0},
    {1102, "Stats", -1},
};

// Indexed by rarity 0 to 4, the same five values for which DrawFilterBand makes chips.
constexpr Argb kRarityChipColours[5] = {0xFF96AABA, 0xFFE8F0F6, 0xFF9DF06A, 0xFF6FD3FF, 0xFFE6B3FF};
constexpr float kRowHeight = 48;

void ResetScroll() { PageScroll(PageId::Economy) = 0; }

QString Widen(const std::string& s) { return WidenUtf8(s); }

// An item must pass every filter group that is in use; an empty search, set or slot switches its
// group off. upperSearch must already be upper case, because the item's name is upper-cased before
// the two are compared.
bool PassesFilter(const Json& item, const QString& upperSearch) {
    const EconomyView& v = View();
    if (!upperSearch.isEmpty()) {
        const bool byName = ToUpperWide(Widen(item.Get("name").AsString())).contains(upperSearch);
        // The name may contain the search anywhere, but the number has to match it whole:
        // searching 12 does not find number 112 unless the name contains 12.
        if (!byName && Widen(item.Get("number").AsString()) != upperSearch) return false;
    }
    if (!v.rarities.empty()) {
        // Rarities above 4 count as 4, so the last chip also catches an item of rarity 6, which
        // has no chip of its own.
        const std::int64_t r = std::min<std::int64_t>(item.Get("rarity").AsInteger(0), 4);
        if (!v.rarities.count(r)) return false;
    }
    if (!v.slot.empty() && item.Get("slot").AsString() != v.slot) return false;
    if (v.tradeableOnly && !item.Get("tradeable").Truthy()) return false;
    const std::string key = item.Get("key").AsString();
    if (v.ownedOnly && GetItemOwnerCounts(key) == 0) return false;
    if (!v.sourceKinds.empty()) {
        // One matching source is enough: with two source chips on, an item that has either of them
        // stays in the list.
        bool any = false;
        for (const std::string& name : v.sourceKinds) any = any || ItemHasSource(key, name);
        if (!any) return false;
    }
    return true;
}

// Reorders View().filtered in place. The sort is stable, so items with equal keys keep the order
// the list had before, which is document order when RefreshEconomyList has just filled it.
void SortFiltered() {
    EconomyView& v = View();
    // The sort keys are read once per item rather than once per comparison.
    struct Keyed {
        double value;
        std::string name;
        const Json* item;
    };
    const bool byName = v.sortColumn == EconomySortColumn::Name;
    std::vector<Keyed> keyed;
    keyed.reserve(v.filtered.size());
    for (const Json* item : v.filtered) {
        if (byName) {
            keyed.push_back({0, item->Get("name").AsString(), item});
        } else {
            keyed.push_back({EconomySortValue(*item, v.sortColumn), {}, item});
        }
    }
    const bool d = v.descending;
    if (byName) {
        std::stable_sort(keyed.begin(), keyed.end(), [d](const Keyed& a, const Keyed& b) {
            // Descending swaps the operands rather than negating the result. Negating would make
            // equal names compare as less than each other, which breaks the ordering
            // std::stable_sort requires.
            return d ? ByteOrderLess(b.name, a.name) : ByteOrderLess(a.name, b.name);
        });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [d](const Keyed& a, const Keyed& b) {
            return d ? b.value < a.value : a.value < b.value;
        });
    }
    for (std::size_t i = 0; i < keyed.size(); ++i) v.filtered[i] = keyed[i].item;
}

void DrawFilterCheckbox(QPainter& g, float top, float x, const QString& label, bool ticked,
                        ClickHandler handler) {
    DrawCheckbox(g, QRectF(x, top + 18, 17, 17), ticked, true);
    const QFont& font = *TrebuchetFont(13, false);
    DrawTextInRect(g, label, font, QRectF(x + 24, top + 17, 170, 18), Palette.Text, AlignNear,
                   AlignNear, false);
    // The click area covers box and label: 2 units left of the box, 24 from the box's edge to the
    // text, the text itself and 4 more to its right, hence the width plus 30.
    AddHitRegion(QRectF(x - 2, top + 14, MeasureTextWidth(label, font) + 30, 26),
                 std::move(handler));
}

// Draws the 112 units between the leaderboards and the table header: search, slot list and
// checkboxes first, then the rarity chips at top + 52 and the source chips at top + 83. The
// numbers beside slots, owners and sources come from the summary and the index, so they do not
// shrink as filters are applied; only the "N of M" text follows the filtered list.
void DrawFilterBand(QPainter& g, float top, std::size_t shown, const Json& items,
                    const Json& summary, const ItemIndex& index) {
    const EconomyView& v = View();
    DrawHRule(g, 14, top, 1252, 0x4C3DE9FF);
    FillRoundRect(g, QRectF(14, top, 1252, 112), 0, 0x8C020E22);

    FillRoundRectBordered(g, QRectF(34, top + 12, 300, 30), 8, 0xE5010A18, Palette.Accent, 1.5f);
    const QFont& f13 = *TrebuchetFont(13, false);
    if (!v.searchText.isEmpty()) {
        DrawTextInRect(g, v.searchText + QChar(0x2502), f13, QRectF(46, top + 18, 280, 18),
                       Palette.Text, AlignNear, AlignNear, false);
    } else {
        DrawTextInRect(g, QStringLiteral("Search item names or numbers"), f13,
                       QRectF(46, top + 18, 280, 18), Palette.TextMuted, AlignNear, AlignNear,
                       false);
    }

    std::vector<DropdownOption> options;
    options.push_back({QStringLiteral("Every slot"), [] { return ChooseEverySlot(); }});
    for (const JsonMember& m : summary.Get("slots").members) {
        options.push_back({CapitalizeFirst(Widen(m.key)) + QStringLiteral("  (") +
                               FormatThousands(m.value.AsInteger(0)) + QLatin1Char(')'),
                           [slot = m.key] { return ChooseSlotOption(slot); }});
    }
    DrawDropdown(g, "slot", QRectF(346, top + 12, 180, 30),
                 v.slot.empty() ? QStringLiteral("Every slot") : CapitalizeFirst(Widen(v.slot)),
                 std::move(options));

    DrawFilterCheckbox(g, top, 544, QStringLiteral("Tradeable only"), v.tradeableOnly,
                       [] { return ToggleTradeableOnly(); });
    DrawFilterCheckbox(g, top, 684,
                       QStringLiteral("Owned by players (") +
                           FormatThousands(std::int64_t(index.ownedItemCount)) + QLatin1Char(')'),
                       v.ownedOnly, [] { return ToggleOwnedOnly(); });
    DrawTextInRect(g,
                   FormatThousands(std::int64_t(shown)) + QStringLiteral(" of ") +
                       FormatCount(items.Size(), QStringLiteral("item"), QStringLiteral("items")),
                   f13, QRectF(946, top + 18, 300, 18), Palette.TextMuted, AlignFar, AlignNear,
                   false);

    float y = top + 52;
    DrawKickerSmall(g, QStringLiteral("Rarity"), 34, y + 6, Palette.AccentLight);
    float x = 104;
    for (std::int64_t r = 0; r <= 4; ++r) {
        const float w =
            DrawChipShown(g, x, y, RarityName(r), v.rarities.count(r) > 0, kRarityChipColours[r]);
        // The region is added even when DrawChipShown skips the drawing. The band may be rendered
        // in parts, and DrawCachedBlocks keeps the regions of one rendered part for the whole
        // block, so each part has to register all of them.
        AddHitRegion(QRectF(x, y, w, 25), [r] { return ToggleRarityFilter(r); });
        x += w + 6;
    }

    y = top + 83;
    DrawKickerSmall(g, QStringLiteral("Get it"), 34, y + 6, Palette.AccentLight);
    x = 104;
    // Draws one source chip at the running x and moves x past it. The width comes back even for a
    // chip that is not drawn, so the later chips stay in place.
    auto chip = [&](const std::string& name, const QString& label, std::uint64_t count,
                    Argb colour) {
        const float w = DrawChipShown(
            g, x, y,
            label + QStringLiteral(" (") + FormatThousands(std::int64_t(count)) + QLatin1Char(')'),
            v.sourceKinds.count(name) > 0, colour);
        AddHitRegion(QRectF(x, y, w, 25), [name] { return ToggleSourceKindFilter(name); });
        x += w + 6;
    };
    for (std::size_t k = 0; k < SourceKinds.size(); ++k) {
        chip(SourceKinds[k].filterName, QString::fromUtf16(SourceKinds[k].plural),
             index.kindCounts[k], SourceKinds[k].colour);
    }
    chip(kNoKnownWayFilter, QStringLiteral("No known way"), index.noKnownWayCount,
         Palette.TextMuted);
}

void DrawTableHeader(QPainter& g, float top) {
    const EconomyView& v = View();
    FillRoundRect(g, QRectF(14, top, 1252, 34), 0, 0xE5082852);
    DrawHRule(g, 14, top + 33, 1252, 0x663DE9FF);
    for (const Column& c : kColumns) {
        const bool sorted = c.sorts == int(v.sortColumn);
        const float w = DrawKickerSmall(g, QString::fromUtf8(c.title), c.x, top + 11,
                                        sorted ? Palette.Gold : Palette.AccentLight);
        if (sorted) {
            DrawTextInRect(g, v.descending ? QStringLiteral("▼") : QStringLiteral("▲"),
                           *TrebuchetFont(10, true), QRectF(c.x + w + 4, top + 10, 14, 14),
                           Palette.Gold, AlignNear, AlignNear, false);
        }
        if (c.sorts >= 0) {
            // Starts 4 units left of the title and ends 20 beyond its text, which takes in the
            // sort arrow drawn from w + 4 to w + 18.
            AddHitRegion(QRectF(c.x - 4, top, w + 24, 34),
                         [col = EconomySortColumn(c.sorts)] { return SortByColumn(col); });
        }
    }
}

// The "Where to get it" cell: a pill per kind, then the one-line summary.
void DrawWhereCell(QPainter& g, const std::string& key, float y) {
    const Json& sources = FindItemSources(key);
    float x = 514;
    bool pill = false;
    for (const SourceKind& kind : SourceKinds) {
        if (sources.Get(kind.shortKey).kind == JsonKind::Null) continue;
        QString label = QString::fromUtf16(kind.singular);
        const Json& lv = sources.Get("lv");
        // Only the kind with the short key "d" shows a level range, taken from the "lv" array as
        // lowest then highest. Levels 10 and 14 add " lv 10–14"; 10 and 10 add just " lv 10".
        if (std::strcmp(kind.shortKey, "d") == 0 && lv.Size() > 0) {
            const std::int64_t low = lv.At(0).AsInteger(0);
            const std::int64_t high = lv.At(1).AsInteger(0);
            label += QStringLiteral(" lv ") + QString::number(low);
            if (high != low) label += QStringLiteral("–") + QString::number(high);
        }
        x += DrawPill(g, x, y + 6, label, kind.colour, Palette.Navy, 9.5f) + 4;
        pill = true;
    }
    // With pills above it the summary sits in the lower half of the row; without any it moves up
    // to the single-line height the other cells use, in a fainter colour.
    DrawTextInRect(g, WhereToGetItSummary(key), *TrebuchetFont(11.5f, false),
                   QRectF(514, pill ? y + 26 : y + 15, 316, 16),
                   pill ? Palette.TextMuted : 0x99A9CDE6, AlignNear, AlignNear, false);
}

}  // namespace

// Spells out every setting that affects the list or its order. Sorting by column 0 descending,
// owned items only, with rarity 2 ticked and no search or slot, gives "|0do||2,". A new filter has
// to be added here as well, or RefreshEconomyList would keep the old list and the cached filter
// band its old picture.
QString EconomyFilterKey() {
    const EconomyView& v = View();
    QString key = v.searchText + QLatin1Char('|') + QString::number(int(v.sortColumn)) +
                  (v.descending ? QLatin1Char('d') : QLatin1Char('a'));
    if (v.tradeableOnly) key += QLatin1Char('t');
    if (v.ownedOnly) key += QLatin1Char('o');
    key += QLatin1Char('|') + Widen(v.slot) + QLatin1Char('|');
    for (std::int64_t r : v.rarities) key += QString::number(r) + QLatin1Char(',');
    for (const std::string& name : v.sourceKinds) key += Widen(name) + QLatin1Char(',');
    return key;
}

// Returns true when the list was rebuilt, false when the kept one still holds. The key alone is
// not enough: the pointers in filtered lead into one content snapshot, so a new snapshot forces a
// rebuild even with unchanged filters. A null snapshot also counts as stale.
bool RefreshEconomyList() {
    EconomyView& v = View();
    CurrentItemIndex();
    const QString key = EconomyFilterKey();
    if (key == v.filterKey && v.filteredSnapshot && v.filteredSnapshot == PinnedContent()) {
        return false;
    }
    v.filtered.clear();
    const QString upperSearch = ToUpperWide(v.searchText);
    for (const Json& item : GetContentDoc(ContentDoc::Economy).Get("items").items) {
        if (PassesFilter(item, upperSearch)) v.filtered.push_back(&item);
    }
    SortFiltered();
    v.filterKey = key;
    v.filteredSnapshot = PinnedContent();
    return true;
}

// The number an item sorts by; a missing field falls back to 0. Worth is the default case, which
// Name would also reach, but SortFiltered compares names as text and does not call this for them.
double EconomySortValue(const Json& item, EconomySortColumn column) {
    switch (column) {
        case EconomySortColumn::Level:
            return double(item.Get("level").AsInteger(0));
        case EconomySortColumn::Rarity:
            return double(item.Get("rarity").AsInteger(0));
        case EconomySortColumn::Price:
            return double(item.Get("price").AsInteger(0));
        case EconomySortColumn::Sell:
            return double(item.Get("sell").AsInteger(0));
        case EconomySortColumn::Owned:
            return double(GetItemOwnerCounts(item.Get("key").AsString()));
        default:
            return double(item.Get("worth").AsInteger(0));
    }
}

// Whether a comes before b by name in the given direction. Equal names give false either way, as a
// strict ordering needs.
bool EconomyNameLess(bool descending, const Json& a, const Json& b) {
    const std::string an = a.Get("name").AsString();
    const std::string bn = b.Get("name").AsString();
    return descending ? ByteOrderLess(bn, an) : ByteOrderLess(an, bn);
}

// Each cell is drawn only where the painter's clip meets it (a row in parts around a window).
void DrawEconomyItemRow(QPainter& g, const Json& item, std::size_t index, float y) {
    // The stripe follows the row's place in the list, not the item, which is why the row cache key
    // in PaintEconomyPage ends in odd or even.
    if (index % 2 == 1) FillRoundRect(g, QRectF(14, y, 1252, 48), 0, 0x06FFFFFF);
    DrawHRule(g, 14, y + 47, 1252, 0x193DE9FF);
    auto cell = [&](float x, float w) { return Shows(g, QRectF(x, y, w, kRowHeight)); };
    if (cell(31, 36)) {
        FillRoundRectBordered(g, QRectF(32, y + 7, 34, 34), 7, 0xD8010C1C, 0x333DE9FF, 1);
        DrawIconCached(g, item.Get("icon").AsString(), QRectF(34, y + 9, 30, 30));
    }
    const QFont& f125 = *TrebuchetFont(12.5f, false);
    if (cell(80, 224)) {
        const QString name = Widen(item.Get("name").AsString());
        const QFont& nameFont = *TrebuchetFont(13, true);
        // Capping the name at 168 keeps the number inside the column: at the cap it starts at 80 +
        // 168 + 4 = 252 and its 52 units end at 304, where Slot begins. A name 100 wide gives w =
        // 106 and puts the number at 190.
        const float w = std::min(168.0f, MeasureTextWidth(name, nameFont) + 6);
        DrawTextInRect(g, name, nameFont, QRectF(80, y + 15, w + 8, 18), Palette.Text, AlignNear,
                       AlignNear, false);
        if (item.Get("number").kind != JsonKind::Null) {
            DrawTextInRect(g,
                           QStringLiteral(" #") + QString::number(item.Get("number").AsInteger(0)),
                           *TrebuchetFont(12, false), QRectF(80 + w + 4, y + 16, 52, 18),
                           Palette.TextMuted, AlignNear, AlignNear, false);
        }
    }
    if (cell(304, 210)) {
        DrawTextInRect(g, CapitalizeFirst(Widen(item.Get("slot").AsString())), f125,
                       QRectF(304, y + 15, 56, 18), Palette.Text, AlignNear, AlignNear, false);
        DrawTextInRect(g, QString::number(item.Get("level").AsInteger(0)), f125,
                       QRectF(366, y + 15, 40, 18), Palette.Text, AlignNear, AlignNear, false);
        // A returned width of 0 means no pill was drawn for this rarity, so a dash takes its
        // place.
        if (DrawRarityPill(g, 412, y + 15, item.Get("rarity").AsInteger(0)) == 0) {
            DrawTextInRect(g, QStringLiteral("–"), f125, QRectF(412, y + 15, 40, 18),
                           Palette.TextMuted, AlignNear, AlignNear, false);
        }
    }
    const std::string key = item.Get("key").AsString();
    if (cell(514, 328)) DrawWhereCell(g, key, y);

    if (cell(842, 76)) {
        const ItemIndex& idx = CurrentItemIndex();
        const auto owner = idx.ownersByKey.find(key);
        const std::int64_t copies =
            owner != idx.ownersByKey.end() ? owner->second->At(0).AsInteger(0) : 0;
        // The owner entry holds copies, then players. copies stays 0 when the key was not found,
        // so a non-zero value also proves that owner may be dereferenced inside this branch.
        if (copies != 0) {
            DrawTextInRect(g, FormatThousands(copies), *TrebuchetFont(13.5f, true),
                           QRectF(842, y + 7, 70, 18), 0xFFFFF3A6, AlignNear, AlignNear, false);
            const std::int64_t players = owner->second->At(1).AsInteger(0);
            // Negative counts are raised to 0 before the conversion to unsigned, which would
            // otherwise turn -1 into a huge number.
            DrawTextInRect(g,
                           FormatCount(std::uint64_t(std::max<std::int64_t>(players, 0)),
                                       QStringLiteral("player"), QStringLiteral("players")),
                           *TrebuchetFont(11, false), QRectF(842, y + 26, 70, 16),
                           Palette.TextMuted, AlignNear, AlignNear, false);
        } else {
            DrawTextInRect(g, QStringLiteral("–"), f125, QRectF(842, y + 15, 40, 18),
                           Palette.TextMuted, AlignNear, AlignNear, false);
        }
    }
    if (cell(918, 62)) {
        const std::int64_t price = item.Get("price").AsInteger(0);
        DrawTextInRect(g, price > 0 ? FormatThousands(price) : QStringLiteral("–"), f125,
                       QRectF(918, y + 15, 56, 18), price > 0 ? Palette.Text : Palette.TextMuted,
                       AlignNear, AlignNear, false);
    }
    if (cell(980, 122)) DrawZorinsAmount(g, 980, y + 15, item.Get("worth").AsInteger(0), 12.5f);

    // This returns from the whole row, so a cell added after the stats would be skipped whenever
    // they are out of view. Put new cells above this line.
    if (!cell(1102, 164)) return;
    const QString stats = FormatItemStats(item);
    if (!stats.isEmpty()) {
        const QFont& f = *TrebuchetFont(11.5f, false);
        const float h = MeasureTextHeight(stats, f, 164);
        // Text taller than 18 units is taken to wrap and starts 8 units higher, so that its two
        // lines fit the row.
        DrawWrappedText(g, stats, f, 1102, h > 18 ? y + 7 : y + 15, 164, Palette.TextMuted, 2);
    }
}

// Returns the content height: the panel's height plus the 72 units above it and 16 below.
float PaintEconomyPage(QPainter& g) {
    EconomyView& v = View();
    CurrentContent();
    // An item window drawn over the page hides most of it: only what shows around it is drawn.
    std::vector<QRectF> hidden;
    // A recorded paint gets no cover, so its records include what an item window would hide.
    if (!IsRecording() && OverlayPainters().itemDetail) {
        // Moves the window's rectangles into page coordinates. With the visible band starting at
        // 460 the offset is 400, so a part at y 100 covers page y 500.
        const float offset = VisiblePageBand.top - 60;
        for (const QRectF& r : ItemWindowOpaqueParts()) hidden.push_back(r.translated(0, offset));
    }
    // Has to stay a named object for the whole paint: DrawCachedBlocks and UncoveredParts read the
    // cover while it lives, and its destructor empties it.
    const PageCoverScope cover(std::move(hidden));
    // Row cache keys name the item and its stripe but not the content they were drawn from, so
    // rows of an older snapshot would be found again unless the cache is emptied here.
    if (v.rowCacheSnapshot != PinnedContent()) {
        ClearRowCache();
        v.rowCacheSnapshot = PinnedContent();
    }
    ++RowCachePaintNumber;

    const Json& doc = GetContentDoc(ContentDoc::Economy);
    const Json& items = doc.Get("items");
    const ItemIndex& index = CurrentItemIndex();
    // Must come before n is read, and before filterKey goes into the band's cache key below.
    RefreshEconomyList();
    const std::size_t n = v.filtered.size();

    // The block's height depends only on the players document, the metric and the time of the
    // figures; it is measured (under an empty clip, leaving no regions or records) when one of
    // them changed and drawn through the render cache under the same key.
    const std::string gen = std::to_string(ContentGeneration());
    const std::string leadKey =
        "economy-lead|" + gen + "|" + LeaderboardMetric + "|" +
        FormatUpdatedLine(GetContentDoc(ContentDoc::Players).Get("generated").AsInteger(0))
            .toStdString();
    static std::string measuredKey;
    static float lead = 0;
    if (leadKey != measuredKey || IsRecording()) {
        StateGuard guard(g);
        // Nothing meets the empty clip, yet the layout still runs and returns its height, because
        // the helpers that skip drawing report their size all the same.
        g.setClipRect(QRectF(0, 0, 0, 0));
        HitLayer& page = HitLayerOf(Layer::Page);
        const std::size_t regions = page.size();
        if (IsRecording()) {
            ScopedPaintRecording discard;
            lead = DrawLeaderboards(g, 0);
        } else {
            lead = DrawLeaderboards(g, 0);
        }
        // Drops the regions this trial run added. It was laid out from y 0 instead of 144, so they
        // would take clicks in the wrong place.
        page.resize(regions);
        measuredKey = leadKey;
    }

    // Head, leaderboards, filter band, table header, rows and a 12 unit foot. An empty list counts
    // as one row, which leaves room for the message shown instead. With lead 300 and 10 items this
    // is 72 + 300 + 112 + 34 + 480 + 12 = 1010.
    const float panelHeight =
        72 + lead + 112 + 34 + kRowHeight * float(std::max<std::size_t>(n, 1)) + 12;
    // The panel's tiles, the head, the leaderboards and the filter band: their pictures are
    // rendered side by side, then drawn in this order.
    const QRectF panel(12, 72, 1256, panelHeight);
    std::vector<CachedBlock> blocks;
    if (IsRecording()) {
        DrawTiledPagePanel(g, panel, VisiblePageBand.top, VisiblePageBand.bottom);
    } else {
        blocks = TiledPagePanelBlocks(panel, VisiblePageBand.top, VisiblePageBand.bottom);
    }
    // The key is constant because nothing in this block depends on content or state. Its rectangle
    // is one unit taller than the band so that it takes in the rule at y 144.
    blocks.push_back(
        {"economy-head", QRectF(14, 74, 1252, 71), [](QPainter& p) {
             const QRectF band(14, 74, 1252, 70);
             {
                 // Limits the rounded clip to the glow; the rule and the headline after it are
                 // drawn without it.
                 StateGuard guard(p);
                 QPainterPath clip;
                 AddRoundedRectPath(clip, band, 12, 12, 0, 0);
                 p.setClipPath(clip, Qt::IntersectClip);
                 FillRoundRectRadialGlow(p, band, 0, 14 + 0.72f * 1252, 74 + 31.5f, 0.45f * 1252,
                                         77,
                                         {{0, 0xFF1B5FA6}, {0.6f, 0xFF082852}, {1, 0xFF041834}});
             }
             DrawHRule(p, 14, 144, 1252, 0x4C3DE9FF);
             DrawCachedHeadline(p, QStringLiteral("Lodestar economy"), 26, 38, 96, 560);
             DrawTextInRect(p,
                            QStringLiteral("Click any item to see where to get it: enemy "
                                           "drops, C.A.S.K.s, vendors and missions, and how "
                                           "many players own one."),
                            *TrebuchetFont(13, false), QRectF(414, 101, 828, 18), Palette.TextMuted,
                            AlignFar, AlignNear, false);
         }});
    if (lead > 0) {
        // The block shares its key with the measurement above, so anything new that changes the
        // leaderboards' look or height has to become part of leadKey. The last member decodes the
        // icons on the calling thread before any part renders.
        blocks.push_back({leadKey, QRectF(14, 144, 1252, lead),
                          [](QPainter& p) { DrawLeaderboards(p, 144); },
                          [](const QPainter& p) { DecodeLeaderboardIconsAhead(p, 144); }});
    }
    const float filterTop = 144 + lead;
    const float tableTop = filterTop + 112;
    // Captures this function's locals by reference, which works because DrawCachedBlocks finishes
    // its renders before it returns. It may run on another thread and must not change the view
    // state.
    auto band = [&](QPainter& p) {
        DrawFilterBand(p, filterTop, n, items, doc.Get("summary"), index);
        DrawTableHeader(p, tableTop);
    };
    // The open list is handed to the frame while the band draws, so the band is drawn directly.
    const bool listOpen = OpenDropdownKey == "slot";
    if (!listOpen) {
        blocks.push_back(
            {"economy-band|" + gen + "|" + std::to_string(n) + "|" + v.filterKey.toStdString(),
             QRectF(14, filterTop, 1252, 146), band});
    }
    // The item window drawn over the page later in this paint is rendered with the page's blocks.
    if (std::optional<CachedBlock> window = EconomyItemWindowBlock(); window && !IsRecording()) {
        // Undoes the page's scroll ahead of its transform: with a scroll of 300, the window's y 0
        // lands where the page's y 300 does. The picture is then kept under the transform of the
        // later paint and not drawn now. The block is left out while recording, since
        // DrawCachedBlocks would then draw it straight onto the page.
        window->ahead =
            QTransform::fromTranslate(0, PageScroll(PageId::Economy)) * g.worldTransform();
        blocks.push_back(std::move(*window));
    }
    DrawCachedBlocks(g, blocks);
    // Comes after the blocks because the panel's tiles would otherwise be painted over it.
    if (listOpen) band(g);

    const float rowsTop = tableTop + 34;
    if (n == 0) {
        DrawTextInRect(g, QStringLiteral("No items match. Clear the search or the filters."),
                       *TrebuchetFont(13.5f, false), QRectF(80, rowsTop + 14, 600, 20),
                       Palette.TextMuted, AlignNear, AlignNear, false);
    } else {
        // With rowsTop at 590 and a band from 1000 to 1600, first is floor(8.54) = 8 and end is
        // ceil(21.04) = 22, so rows 8 to 21 are drawn. The max with 0 matters because converting a
        // negative float to an unsigned type is undefined. When the band lies below the last row,
        // first is not less than end and the loop does not run.
        const std::size_t first =
            std::size_t(std::floor(std::max(0.0f, (VisiblePageBand.top - rowsTop) / kRowHeight)));
        // The rows that meet the band: none while the table starts below it.
        const std::size_t end = std::min(
            n, std::size_t(
                   std::ceil(std::max(0.0f, (VisiblePageBand.bottom - rowsTop) / kRowHeight))));
        // Subtracting this pointer gives an item's index in the document, valid because every
        // entry of filtered points into this same array.
        const Json* base = items.items.data();
        for (std::size_t i = first; i < end; ++i) {
            const Json& item = *v.filtered[i];
            const float y = rowsTop + kRowHeight * float(i);
            std::string key = item.Get("key").AsString();
            // Keyed by the item's place in the document too: two items may share one key.
            const std::string cacheKey =
                key + '|' + std::to_string(&item - base) + (i % 2 == 1 ? "|odd" : "|even");
            // Registered on every paint, outside the cached picture, so a row served from the
            // cache still takes clicks. It moves key away, so cacheKey has to be built before it.
            // The height of 47 leaves out the dividing rule.
            AddHitRegion(QRectF(14, y, 1252, 47), OpenEconomyItemWindow(std::move(key)));
            const QRectF rowRect(14, y, 1252, kRowHeight);
            const std::vector<QRectF> parts = UncoveredParts(rowRect);
            // An untouched row is cached as one picture. A partly covered row is cached piece by
            // piece, and a fully covered one has no parts, so nothing is drawn for it.
            if (parts.size() == 1 && parts.front() == rowRect) {
                DrawCachedRow(g, cacheKey, rowRect,
                              [&item, i, y](QPainter& p) { DrawEconomyItemRow(p, item, i, y); });
                continue;
            }
            for (const QRectF& part : parts) {
                // Snapped first, so that neighbouring pieces share exact pixel edges. The key
                // holds y relative to the row, which lets the same piece be found again when the
                // row stands elsewhere on the page.
                const QRectF piece = SnapToDevicePixels(g, part);
                DrawCachedRow(
                    g,
                    cacheKey + "|p" + std::to_string(piece.x()) + "," +
                        std::to_string(piece.y() - y) + "," + std::to_string(piece.width()) + "x" +
                        std::to_string(piece.height()),
                    piece, [&item, i, y, piece, rowRect, t = g.worldTransform()](QPainter& p) {
                        // Places the piece as it would fall in the picture of the full row and
                        // makes Shows reject the cells outside it. It needs the page's transform
                        // captured in t, because p is the cache's own painter.
                        const PartRender inPart(p, t, rowRect, piece);
                        DrawEconomyItemRow(p, item, i, y);
                    });
            }
        }
    }
    PruneRowCache();
    return panelHeight + 88;
}

// Adds the rarity, or removes it if it was already chosen. Removing the last one leaves the set
// empty, which shows all rarities again. The scroll goes back to the top because the list's length
// and rows may change.
Action ToggleRarityFilter(std::int64_t rarity) {
    auto& set = View().rarities;
    if (!set.erase(rarity)) set.insert(rarity);
    ResetScroll();
    return Action::Repaint;
}

Action ToggleSourceKindFilter(const std::string& name) {
    auto& set = View().sourceKinds;
    if (!set.erase(name)) set.insert(name);
    ResetScroll();
    return Action::Repaint;
}

Action ToggleTradeableOnly() {
    View().tradeableOnly = !View().tradeableOnly;
    ResetScroll();
    return Action::Repaint;
}

Action ToggleOwnedOnly() {
    View().ownedOnly = !View().ownedOnly;
    ResetScroll();
    return Action::Repaint;
}

// An empty slot means no slot filter. Clearing OpenDropdownKey closes the list, after which the
// band is drawn through the cache again.
Action ChooseSlotOption(const std::string& slot) {
    View().slot = slot;
    OpenDropdownKey.clear();
    return Action::Repaint;
}

Action ChooseEverySlot() { return ChooseSlotOption(std::string()); }

// Clicking the current column flips its direction. A new column starts with its highest values
// first, except Name, which starts from the beginning of the alphabet. The sort is part of
// EconomyFilterKey, so the next paint reorders the list.
Action SortByColumn(EconomySortColumn column) {
    EconomyView& v = View();
    if (v.sortColumn == column) {
        v.descending = !v.descending;
    } else {
        v.sortColumn = column;
        v.descending = column != EconomySortColumn::Name;
    }
    return Action::Repaint;
}

}  // namespace lodestar
