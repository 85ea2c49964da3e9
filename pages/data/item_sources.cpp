/*
 * Turns compact source entries into the rows of the item window. An entry is an array read by
 * position, and its numbers point into shared tables of enemies, characters and missions, which
 * the builders resolve to names and places. DrawItemSourceSection draws a heading, runs the given
 * builder on the entries to be shown, lets an optional painter add to the row, and moves the
 * layout's cursor to where the next section starts. SectionHeight predicts that movement, so the
 * two must change together.
 */
#include "pages/data/item_sources.h"

#include <QStringList>

#include "pages/data/item_index.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

struct CountWords {
    const char16_t* singular;
    const char16_t* plural;
};
// Indexed by the same kind number as SourceKinds, so both lists must keep the same order.
constexpr CountWords kSourceCountWords[5] = {
    {u"enemy", u"enemies"},    {u"C.A.S.K.", u"C.A.S.K.s"}, {u"vendor", u"vendors"},
    {u"mission", u"missions"}, {u"way", u"ways"},
};

const Json& Table(const char* name) { return GetContentDoc(ContentDoc::ItemSources).Get(name); }

// A row of a table; a negative index picks row 0.
const Json& TableRow(const char* name, std::int64_t index) {
    // The clamp has to come before the cast: -1 turned into an unsigned number would be a huge
    // index, not row 0.
    return Table(name).At(std::uint64_t(std::max<std::int64_t>(index, 0)));
}

QString Text(const Json& v) { return WidenUtf8(v.AsString()); }

double Number(const Json& v) { return v.kind == JsonKind::Number ? v.number : 0; }

// A value of another kind, such as null or text, counts as not set.
bool FlagSet(const Json& v) { return v.kind == JsonKind::Number && v.AsInteger(0) != 0; }

std::string CrateKey(const Json& entry) {
    return "chest/" + std::to_string(entry.At(0).AsInteger(0));
}

}  // namespace

// With the default sizes, 3 rows shown of 5 take 3 × 25 + 30 + 10 + 18 = 133; with 3 of 3 the last
// 18 drops out, leaving 115.
float SectionHeight(const SourceSectionLayout& layout, int kind) {
    const std::uint64_t shown = layout.shown[std::size_t(kind)];
    if (shown == 0) return 0;
    float h = float(shown) * layout.rowHeight + layout.headingHeight + layout.gap;
    if (shown < layout.total[std::size_t(kind)]) h += 18;
    return h;
}

void DrawItemSourceSection(QPainter& g, SourceSectionLayout& layout, int kind,
                           const QString& subtitle, const CellBuilder& builder,
                           const SourceRowPainter& painter) {
    const std::size_t k = std::size_t(kind);
    const std::uint64_t shown = layout.shown[k];
    if (shown == 0) return;
    const SourceKind& row = SourceKinds[k];
    const float x = layout.x;
    const float w = layout.width;
    float y = layout.y;
    const float p =
        DrawPill(g, x, y + 4, QString::fromUtf16(row.plural), row.colour, Palette.Navy, 11);
    // The heading counts the total, not the rows shown, so it stays the same when rows are cut to
    // fit.
    QString count = FormatCount(layout.total[k], QString::fromUtf16(kSourceCountWords[k].singular),
                                QString::fromUtf16(kSourceCountWords[k].plural));
    if (!subtitle.isEmpty()) count += QStringLiteral(" · ") + subtitle;
    DrawTextInRect(g, count, *TrebuchetFont(12, false), QRectF(x + p + 10, y + 5, w - p - 10, 16),
                   Palette.TextMuted, AlignNear, AlignNear, false);
    y += layout.headingHeight;
    // Static, because the references below bind to it. If there is no list to read, the rows are
    // still built from a null entry, so the cursor moves as far as SectionHeight says.
    static const Json kNull;
    const Json& entries = layout.sources ? layout.sources->Get(row.shortKey) : kNull;
    for (std::uint64_t i = 0; i < shown; ++i) {
        const Json& entry = entries.kind == JsonKind::Array ? entries.At(i) : kNull;
        const QRectF rect(x, y, w, layout.rowHeight - 3);
        FillRoundRect(g, rect, 6, i % 2 == 0 ? 0xB2061E3E : 0x8C03142C);
        StrokeRoundedRect(g, rect, 6, WithAlpha(row.colour, 0x38), 1);
        FillRoundRect(g, QRectF(x, y + 3, 3, 16), 1.5f, row.colour);
        for (const Cell& cell : builder(entry)) {
            DrawTextInRect(g, cell.text, *TrebuchetFont(12.5f, cell.bold),
                           QRectF(x + cell.x, y + 3, cell.width, 17), cell.colour, AlignNear,
                           AlignNear, false);
        }
        // Kinds without extras pass an empty function, and calling one would throw.
        if (painter) painter(g, entry, rect);
        y += layout.rowHeight;
    }
    // This test also keeps the unsigned subtraction below from wrapping.
    if (shown < layout.total[k]) {
        DrawTextInRect(g,
                       QStringLiteral("and ") +
                           FormatThousands(std::int64_t(layout.total[k] - shown)) +
                           QStringLiteral(" more"),
                       *TrebuchetFont(12, false), QRectF(x + 12, y, 300, 16), Palette.TextMuted,
                       AlignNear, AlignNear, false);
        y += 18;
    }
    layout.y = y + layout.gap;
}

// Entry positions: 0 is the enemy's row, 1 the chance, 2 the crate and 3 a note. A negative row
// means any enemy and must return before TableRow, which would turn it into the enemy in row 0.
std::vector<Cell> BuildDropCells(const Json& entry, float w) {
    const double chance = Number(entry.At(1));
    if (entry.At(0).AsInteger(0) < 0) {
        return {
            {12, 220, QStringLiteral("Any enemy"), Palette.Text, true},
            {300, 230, QStringLiteral("anywhere"), Palette.TextMuted, false},
            {w - 104, 96, DropChanceText(chance), Palette.Text, true},
        };
    }
    const QString note = Text(entry.At(3));
    // A note that speaks of a defeat takes the place of the chance figure.
    const QString chanceText =
        note.contains(QStringLiteral("defeat")) ? note : DropChanceText(chance);
    QString where = FormatInCrate(entry, 2);
    if (where.isEmpty() && note.contains(QStringLiteral("card"))) {
        where = QStringLiteral("its monster card");
    }
    const Json& mob = TableRow("mobs", entry.At(0).AsInteger(0));
    QString place = GetPlaceName(mob.At(2).AsInteger(-1));
    if (const std::int64_t extra = mob.At(5).AsInteger(0))
        place += QStringLiteral(" +") + QString::number(extra);
    // The columns hang on w from both sides. At 762 the place runs from 258 to 498, the crate text
    // from 504 to 654 and the chance from 658 to 754.
    return {
        {12, 190, JsonArrayItemText(mob, 0), Palette.Text, true},
        {206, 52, QStringLiteral("Lv ") + QString::number(mob.At(1).AsInteger(0)), 0xFFFFC478,
         true},
        {258, w - 522, place, Palette.TextMuted, false},
        {w - 258, 150, where, Palette.TextMuted, false},
        {w - 104, 96, chanceText, Palette.Text, true},
    };
}

// The name starts at 34 because DrawCrateCellIcon puts its icon at 10 to 30 in the same row.
std::vector<Cell> BuildCrateCells(const Json& entry, float w) {
    const std::string key = CrateKey(entry);
    return {
        {34, 250, ItemDisplayName(key), Palette.Text, true},
        {290, w - 400, WhereToGetItSummary(key), Palette.TextMuted, false},
        {w - 104, 96, DropChanceText(Number(entry.At(1))), Palette.Text, true},
    };
}

std::vector<Cell> BuildVendorCells(const Json& entry, float w) {
    const Json& character = TableRow("npcs", entry.At(0).AsInteger(0));
    QStringList barter;
    for (const Json& pair : entry.At(3).items) {
        barter << FormatThousands(pair.At(0).AsInteger(0)) + QStringLiteral(" × ") +
                      ItemDisplayName(pair.At(1).AsString());
    }
    const std::int64_t price = entry.At(1).AsInteger(0);
    const QString zorins = FormatThousands(price) + QStringLiteral(" zorins");
    QString priceText;
    // Zorins and bartered goods can both be asked: a price of 500 with one pair of 3 reads "500
    // zorins + 3 × " and the item's name. A price of 0 is left out beside barter, and reads "Free"
    // without it.
    if (!barter.isEmpty()) {
        priceText = price != 0 ? zorins + QStringLiteral(" + ") + barter.join(QStringLiteral(" + "))
                               : barter.join(QStringLiteral(" + "));
    } else {
        priceText = price != 0 ? zorins : QStringLiteral("Free");
    }
    QStringList detail;
    // The crate text serves here only as a test that position 2 names a crate; the wording comes
    // from CrateName.
    if (!FormatInCrate(entry, 2).isEmpty()) {
        detail << QStringLiteral("sells ") + CrateName(entry.At(2).AsInteger(0));
    }
    // The fallback is -1 because 0 is a valid mission row.
    const std::int64_t mission = entry.At(4).AsInteger(-1);
    if (mission >= 0)
        detail << QStringLiteral("after ") + JsonArrayItemText(TableRow("missions", mission), 0);
    const QString note = Text(entry.At(5));
    if (!note.isEmpty()) detail << note;
    QString place = GetPlaceName(character.At(1).AsInteger(-1));
    if (const std::int64_t more = entry.At(6).AsInteger(0)) {
        place += QStringLiteral(" +") + QString::number(more) + QStringLiteral(" more");
    }
    return {
        {12, 170, Text(character.At(0)), Palette.Text, true},
        {186, 250, place, Palette.TextMuted, false},
        {440, w - 650, priceText, 0xFFFFF3A6, true},
        {w - 206, 198, detail.join(QStringLiteral(", ")), Palette.TextMuted, false},
    };
}

std::vector<Cell> BuildMissionCells(const Json& entry, float w) {
    const Json& mission = TableRow("missions", entry.At(0).AsInteger(0));
    const std::int64_t giver = mission.At(2).AsInteger(-1);
    QString giverText;
    if (giver >= 0) {
        const Json& npc = TableRow("npcs", giver);
        giverText = Text(npc.At(0));
        const QString place = ShortPlaceName(npc.At(1).AsInteger(-1));
        if (!place.isEmpty()) giverText += QStringLiteral(", ") + place;
    }
    QStringList detail;
    const QString crate = FormatInCrate(entry, 2);
    if (!crate.isEmpty()) detail << crate;
    if (const std::int64_t pick = entry.At(1).AsInteger(0)) {
        detail << QStringLiteral("pick 1 of ") + QString::number(pick);
    }
    if (FlagSet(mission.At(3))) detail << QStringLiteral("daily");
    const Json& level = mission.At(1);
    // A level that is absent or 0 leaves its cell empty but in place; the other columns do not
    // shift.
    return {
        {12, 240, Text(mission.At(0)), Palette.Text, true},
        {256, 52,
         FlagSet(level) ? QStringLiteral("Lv ") + QString::number(level.AsInteger(0)) : QString(),
         Palette.Gold, true},
        {310, w - 520, giverText, Palette.TextMuted, false},
        {w - 206, 198, detail.join(QStringLiteral(", ")), Palette.TextMuted, false},
    };
}

std::vector<Cell> BuildOtherWayCells(const Json& entry, float w) {
    return {
        {12, w - 230, Text(entry.At(0)), FlagSet(entry.At(2)) ? 0xFFFFD54A : Palette.Text, true},
        {w - 206, 198, FormatInCrate(entry, 1), Palette.TextMuted, false},
    };
}

// The icon needs an index entry with an item behind it, but the region is added either way. The
// key is moved into the action last, once the lookup no longer needs it.
void DrawCrateCellIcon(QPainter& g, const Json& entry, const QRectF& row) {
    std::string key = CrateKey(entry);
    const JsonByKey& items = CurrentItemIndex().itemsByKey;
    const auto it = items.find(key);
    if (it != items.end() && it->second) {
        DrawIconCached(g, it->second->Get("icon").AsString(),
                       QRectF(row.x() + 10, row.y() + 1, 20, 20));
    }
    AddLayerRegion(Layer::Modal, row, OpenEconomyItemWindow(std::move(key)), true);
}

// Tests the same flag that makes BuildOtherWayCells colour the text gold.
void DrawOtherWayStar(QPainter& g, const Json& entry, const QRectF& row) {
    if (FlagSet(entry.At(2))) {
        DrawStar(g, row.x() + row.width() - 12, row.y() + row.height() * 0.5f, 5, 0xFFFFD54A);
    }
}

}  // namespace lodestar
