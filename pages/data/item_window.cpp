/*
 * Sizes, caches and draws the economy item window. ComputeItemWindowGeometry derives the window's
 * height and the rows per section from the item and its sources; the opaque parts, the cached
 * block and the card each call it, so they agree as long as it depends on nothing else.
 * EconomyItemWindow asks for the block, empties the overlay id if there is none, and otherwise
 * paints the backdrop and then the block, whose painter is DrawEconomyItemCard. The card has
 * ownership and value on the left and the source sections on the right, one below the other along
 * a shared cursor.
 */
#include "pages/data/item_window.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "pages/data/data_drawing.h"
#include "pages/data/item_index.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

constexpr Argb kLabelBlue = 0xFF60B6F0;

float SectionsHeight(const SourceSectionLayout& layout) {
    float sum = 0;
    for (int k = 0; k < 5; ++k) sum += SectionHeight(layout, k);
    return sum;
}

// Takes rows from the longest sections (the earlier kind on equal counts) until the sections
// fit the room or no section shows two rows.
void LimitRows(SourceSectionLayout& layout, float room) {
    // One row goes per pass and the sum is taken anew, because the first row cut from a fully
    // listed section saves only 7: its 25 go, but the "and N more" line adds 18. Later cuts in
    // that section save the full 25.
    while (SectionsHeight(layout) > room) {
        int longest = -1;
        for (int k = 0; k < 5; ++k) {
            if (layout.shown[std::size_t(k)] >= 2 &&
                (longest < 0 ||
                 layout.shown[std::size_t(k)] > layout.shown[std::size_t(longest)])) {
                longest = k;
            }
        }
        // A section that has rows keeps at least one, so the result can still be higher than the
        // room.
        if (longest < 0) return;
        --layout.shown[std::size_t(longest)];
    }
}

// The cursor of the value box; DrawLabelValueRow moves it down 22 per row.
struct ValueBox {
    float y;
};

void DrawLabelValueRow(QPainter& g, ValueBox& box, const QString& label, const QString& value) {
    DrawTextInRect(g, label, *TrebuchetFont(13, true), QRectF(114, box.y, 120, 18), kLabelBlue,
                   AlignNear, AlignNear, false);
    DrawTextInRect(g, value, *TrebuchetFont(13, false), QRectF(234, box.y, 150, 18), Palette.Text,
                   AlignNear, AlignNear, false);
    box.y += 22;
}

// The pills flow from left to right: x grows by the width of the pill just drawn plus a gap, so a
// pill left out leaves no hole.
void DrawHeader(QPainter& g, const Json& item, float top) {
    FillRoundRectBordered(g, QRectF(100, top + 15, 60, 60), 10, 0xE5010C1C, 0x8C3DE9FF, 1.5f);
    DrawIconCached(g, item.Get("icon").AsString(), QRectF(105, top + 20, 50, 50));
    DrawCachedHeadline(g, WidenUtf8(item.Get("name").AsString()), 24, 176, top + 16, 896);
    const float y = top + 54;
    float x = 176;
    x += DrawPill(g, x, y, ItemSlotLabel(item.Get("slot").AsString()), Palette.Sky, Palette.Navy,
                  10.5f) +
         6;
    if (const std::int64_t level = item.Get("level").AsInteger(0)) {
        x += DrawPill(g, x, y, QStringLiteral("Level ") + QString::number(level), Palette.Sky,
                      Palette.Navy, 10.5f) +
             6;
    }
    // A width of 0 means no pill was drawn, and then no gap is added either.
    if (const float w = DrawRarityPill(g, x, y, item.Get("rarity").AsInteger(0))) x += w + 6;
    const bool tradeable = item.Get("tradeable").Truthy();
    x += DrawPill(g, x, y,
                  tradeable ? QStringLiteral("Tradeable") : QStringLiteral("Stays with you"),
                  tradeable ? 0xFF9DF06A : 0xFFFFAA78, Palette.Navy, 10.5f) +
         10;
    DrawTextInRect(g, QStringLiteral("Item #") + QString::number(item.Get("number").AsInteger(0)),
                   *TrebuchetFont(12, false), QRectF(x, top + 55, 120, 16), Palette.TextMuted,
                   AlignNear, AlignNear, false);
}

void DrawOwnershipBox(QPainter& g, const std::string& key, float top) {
    const QRectF box(98, top + 104, 300, 150);
    DrawGlow(g, box, 10, 0x3FFFD65C, 8);
    FillRoundRectBordered(g, box, 10, 0x72282008, 0xCCFFD65C, 1.5f);
    DrawKicker(g, QStringLiteral("Owned by players"), 114, top + 118, Palette.Gold);
    std::int64_t players = 0;
    const std::int64_t copies = GetItemOwnerCounts(key, &players);
    const Json& owners = GetContentDoc(ContentDoc::ItemOwners);
    // Counts that have not arrived are kept apart from a count of zero, which would tell the
    // player that nobody owns the item.
    if (owners.Get("items").kind == JsonKind::Null) {
        DrawWrappedText(g, QStringLiteral("The count arrives with the launcher's hourly update."),
                        *TrebuchetFont(13, false), 114, top + 148, 268, Palette.TextMuted, 3);
        return;
    }
    const QRectF gradient(98, top + 140, 200, 40);
    if (copies != 0) {
        DrawGoldFigure(g, FormatThousands(copies), 34, 112, top + 140, gradient);
    } else {
        DrawGoldFigure(g, QStringLiteral("NONE YET"), 26, 112, top + 146, gradient);
    }
    // The player count is raised to at least 0 before the cast, since a negative one would become
    // a huge unsigned number.
    const QString line =
        copies != 0
            ? QStringLiteral("held by ") +
                  FormatCount(std::uint64_t(std::max<std::int64_t>(players, 0)),
                              QStringLiteral("player"), QStringLiteral("players")) +
                  QStringLiteral(" of ") + FormatThousands(owners.Get("players").AsInteger(0))
            : QStringLiteral("Nobody owns one yet");
    // The line and the note sit a little higher than the figure's own line would put them, so
    // that a note of three lines keeps clear of the box's bottom edge.
    DrawTextInRect(g, line, *TrebuchetFont(13.5f, true), QRectF(114, top + 174, 268, 18),
                   Palette.Text, AlignNear, AlignNear, false);
    // The box ends at top + 254, which leaves 58 units for the note's three lines.
    DrawWrappedText(g,
                    QStringLiteral("Worn, carried, banked, in mail or in the Item Collection; "
                                   "staff left out. ") +
                        FormatUpdatedLine(owners.Get("generated").AsInteger(0)) + QLatin1Char('.'),
                    *TrebuchetFont(11.5f, false), 114, top + 196, 268, Palette.TextMuted, 3);
}

void DrawValueBox(QPainter& g, const Json& item, float top, float bottom) {
    const float v = top + 270;
    FillRoundRectBordered(g, QRectF(98, v, 300, bottom - v), 10, 0xE509244E, 0x723D96E6, 1);
    DrawKindTag(g, 108, v + 8, QStringLiteral("Value"));
    ValueBox box{v + 40};
    DrawTextInRect(g, QStringLiteral("Worth"), *TrebuchetFont(13, true),
                   QRectF(114, box.y, 120, 18), kLabelBlue, AlignNear, AlignNear, false);
    // Worth has its own drawing call for the amount, so this row is laid out by hand and must move
    // the cursor by the same 22 as DrawLabelValueRow.
    DrawZorinsAmount(g, 234, box.y, item.Get("worth").AsInteger(0), 13);
    box.y += 22;
    DrawLabelValueRow(g, box, QStringLiteral("List price"),
                      FormatZorins(item.Get("price").AsInteger(0)));
    DrawLabelValueRow(g, box, QStringLiteral("Vendor price"),
                      FormatZorins(item.Get("vendor").AsInteger(0)));
    DrawLabelValueRow(g, box, QStringLiteral("Sells for"),
                      FormatZorins(item.Get("sell").AsInteger(0)));
    const std::int64_t stack = item.Get("stack").AsInteger(1);
    // The same test as stackRow in ComputeItemWindowGeometry, which reserves the height for this
    // row.
    if (stack > 1) DrawLabelValueRow(g, box, QStringLiteral("Stacks to"), FormatThousands(stack));
    const Json& stats = item.Get("stats");
    if (stats.Size() == 0) return;
    // The steps of 8 and 32 around the tag make up the 40 that the geometry adds for stats, on top
    // of 22 per stat.
    box.y += 8;
    DrawKindTag(g, 108, box.y, QStringLiteral("Stats"));
    box.y += 32;
    for (const JsonMember& m : stats.members) {
        // The last row that may start, at bottom - 24, has its 18 units of text end at bottom - 6.
        if (box.y > bottom - 24) break;  // the rest does not fit the box
        DrawLabelValueRow(g, box, WidenUtf8(m.key), FormatThousands(m.value.AsInteger(0)));
    }
}

// The height of 96 is also the one ComputeItemWindowGeometry uses when no source is listed; change
// both together.
void DrawNoKnownWayPanel(QPainter& g, float y0) {
    const QRectF panel(420, y0, 762, 96);
    FillRoundRect(g, panel, 10, 0xB203142C);
    StrokeRoundedRect(g, panel, 10, 0x4C3DE9FF, 1);
    DrawTextInRect(g, QStringLiteral("No known way to get it right now"), *TrebuchetFont(15, true),
                   QRectF(438, y0 + 22, 726, 20), Palette.Text, AlignNear, AlignNear, false);
    DrawWrappedText(g,
                    QStringLiteral("No enemy, C.A.S.K., vendor or mission hands it out on the live "
                                   "server: it is retired, an event or staff item, or only comes "
                                   "from trades with players who already have one."),
                    *TrebuchetFont(12.5f, false), 438, y0 + 46, 726, Palette.TextMuted, 2);
}

}  // namespace

// The higher column sets the window's height. An item with two stats, no stacking and no sources
// has a left side of 218 + 88 + 84 = 390 and a right side of 38 + 96 = 134; the height is 390 +
// 120 = 510 and the top 60 + 125 = 185.
ItemWindowGeometry ComputeItemWindowGeometry(const Json& item, const Json& sources) {
    ItemWindowGeometry geo;
    SourceSectionLayout& layout = geo.sections;
    // Only the address is kept, so the sources must outlive the returned geometry.
    layout.sources = &sources;
    for (std::size_t k = 0; k < SourceKinds.size(); ++k) {
        const std::uint64_t listed = sources.Get(SourceKinds[k].shortKey).Size();
        // The kind's key with an "n" added holds how many further entries exist beyond the listed
        // ones. With 8 listed and 5 further, the total is 13 and the section ends in "and 5 more"
        // even before any row is cut.
        const std::string more = std::string(SourceKinds[k].shortKey) + "n";
        const std::int64_t further = sources.Get(more).AsInteger(0);
        layout.shown[k] = listed;
        layout.total[k] = listed + std::uint64_t(std::max<std::int64_t>(further, 0));
        geo.anyListed = geo.anyListed || listed > 0;
    }
    const std::uint64_t statCount = item.Get("stats").Size();
    const float s = statCount ? 22.0f * float(statCount) + 40 : 0;
    const float stackRow = item.Get("stack").AsInteger(1) > 1 ? 1 : 0;
    geo.leftHeight = 218 + 22 * (4 + stackRow) + s;
    geo.rightHeight = 38 + (geo.anyListed ? SectionsHeight(layout) : 96);
    // The upper limit of 724 leaves at least 18 free above and below within the page area from 60
    // to 820.
    geo.height = std::clamp(std::max(geo.leftHeight, geo.rightHeight) + 120, 470.0f, 724.0f);
    geo.top = 60 + (760 - geo.height) / 2;
    layout.y = geo.top + 142;
    // Rows are cut only now, because the room follows from the clamped height: 142 above the first
    // section and 18 below the last are taken off.
    LimitRows(layout, geo.height - 160);
    return geo;
}

// Two overlapping rectangles form a cross that leaves out the rounded corners: one is wide and
// stops 14 short of top and bottom, the other is tall and stops 14 short of the sides. A card from
// 185 to 695 gives 199 to 681 for the wide one and 187 to 693 for the tall one. Without an economy
// item to show, the list is empty.
std::vector<QRectF> ItemWindowOpaqueParts() {
    if (ItemOverlayId.size() < 4 || ItemOverlayId.compare(0, 4, "eco:") != 0) return {};
    const std::string key = ItemOverlayId.substr(4);
    const Json* item = FindEconomyItem(key);
    if (!item) return {};
    const ItemWindowGeometry geo = ComputeItemWindowGeometry(*item, FindItemSources(key));
    // The card's fill is opaque; its corners (radius 14) and its anti-aliased edge are not.
    // Whole units inward, so that the parts left around them meet on whole pixels.
    const float top = std::ceil(geo.top), bottom = std::floor(geo.top + geo.height);
    return {QRectF(QPointF(82, top + 14), QPointF(1198, bottom - 14)),
            QRectF(QPointF(94, top + 2), QPointF(1186, bottom - 2))};
}

// Returns nothing for a foreign or unknown id but leaves the id alone; EconomyItemWindow empties
// it. The painter holds its own copy of the key, as the local one is gone when the block is drawn.
std::optional<CachedBlock> EconomyItemWindowBlock() {
    if (ItemOverlayId.size() < 4 || ItemOverlayId.compare(0, 4, "eco:") != 0) return std::nullopt;
    const std::string key = ItemOverlayId.substr(4);
    const Json* found = FindEconomyItem(key);
    if (!found) return std::nullopt;
    // The card shows the item's documents and the time of the owner counts.
    const std::string cacheKey =
        "economy-window|" + std::to_string(ContentGeneration()) + "|" + key + "|" +
        FormatUpdatedLine(GetContentDoc(ContentDoc::ItemOwners).Get("generated").AsInteger(0))
            .toStdString();
    const ItemWindowGeometry geo = ComputeItemWindowGeometry(*found, FindItemSources(key));
    constexpr float kGlowRoom = 32;  // the glow's width and half its pen
    // The picture is cut to the page area: the highest card, 78 to 802, would need 46 to 834 with
    // its glow and gets 60 to 820.
    const float top = std::max(60.0f, geo.top - kGlowRoom);
    const float bottom = std::min(820.0f, geo.top + geo.height + kGlowRoom);
    // One picture: the card's texts run the length of it, so tiles would each lay them all out.
    return CachedBlock{cacheKey, QRectF(80 - kGlowRoom, top, 1120 + 2 * kGlowRoom, bottom - top),
                       [found, key](QPainter& p) { DrawEconomyItemCard(p, *found, key); }, nullptr,
                       true};
}

void EconomyItemWindow(QPainter& g) {
    std::optional<CachedBlock> block = EconomyItemWindowBlock();
    if (!block) {
        ItemOverlayId.clear();
        return;
    }
    // The dim backdrop is one fill; the block holds the card and its glow only.
    FillRoundRect(g, QRectF(0, 60, 1280, 760), 0, 0xBC020C1C);
    DrawCachedBlocks(g, {std::move(*block)});
}

void DrawEconomyItemCard(QPainter& g, const Json& item, const std::string& key) {
    const Json& sources = FindItemSources(key);
    // Not const, because the sections advance the cursor inside it.
    ItemWindowGeometry geo = ComputeItemWindowGeometry(item, sources);
    const float t = geo.top;
    const float h = geo.height;
    const QRectF card(80, t, 1120, h);

    DrawGlow(g, card, 14, 0x8C3DE9FF, 24);
    FillRoundRectGradient(g, card, 14, {{0, 0xFF0E3A70}, {1, 0xFF061C3C}}, 1);
    {
        StateGuard guard(g);
        // The header band sits 2 inside the card. Its rounding comes from the clip, with two
        // corners left square so that it meets the rule at t + 88 in a straight edge; the card's
        // border is drawn later, over the band's rim.
        const QRectF band(82, t + 2, 1116, 86);
        QPainterPath clip;
        AddRoundedRectPath(clip, band, 12, 12, 0, 0);
        g.setClipPath(clip, Qt::IntersectClip);
        FillRoundRectRadialGlow(g, band, 0, 416.8f, t + 36.4f, 558, 120.4f,
                                {{0, 0xFF1B5FA6}, {0.65f, 0xFF0A2E5C}, {1, 0xFF061E40}});
    }
    DrawHRule(g, 82, t + 88, 1116, 0x723DE9FF);
    StrokeRoundedRect(g, card, 14, Palette.Accent, 2.5f);

    DrawHeader(g, item, t);
    DrawCloseButton(g, 1152, t + 16);
    AddLayerRegion(Layer::Modal, QRectF(1152, t + 16, 30, 30), CloseItemOverlay(), true);

    DrawOwnershipBox(g, key, t);
    const float bottom = t + h - 18;
    DrawValueBox(g, item, t, bottom);

    DrawCachedHeadline(g, QStringLiteral("Where to get it"), 20, 420, t + 106, 762);
    // A pair of lowest and highest level: 5 and 9 read "level 5 to 9", while equal values give a
    // single number. The text is right-aligned to 1182, the right edge of the sections.
    const Json& lv = sources.Get("lv");
    if (lv.Size() > 0) {
        const std::int64_t low = lv.At(0).AsInteger(0);
        const std::int64_t high = lv.At(1).AsInteger(0);
        QString text = QStringLiteral("Dropped by enemies of level ") + QString::number(low);
        if (high != low) text += QStringLiteral(" to ") + QString::number(high);
        DrawTextInRect(g, text, *TrebuchetFont(13, true), QRectF(640, t + 110, 542, 18), 0xFFFFC478,
                       AlignFar, AlignNear, false);
    }
    const float y0 = t + 142;
    if (!geo.anyListed) {
        DrawNoKnownWayPanel(g, y0);
    } else {
        SourceSectionLayout& layout = geo.sections;
        const float w = layout.width;
        layout.y = y0;
        // The kind number selects the counts, the heading and the entry list, so it must go with
        // the builder for that kind. The calls run from top to bottom, each starting where the one
        // before left the cursor.
        DrawItemSourceSection(g, layout, 0, QStringLiteral("chance per kill"),
                              [w](const Json& e) { return BuildDropCells(e, w); }, {});
        DrawItemSourceSection(
            g, layout, 1, QStringLiteral("chance per opening, for a player who can wear it"),
            [w](const Json& e) { return BuildCrateCells(e, w); }, DrawCrateCellIcon);
        DrawItemSourceSection(g, layout, 2, QString(),
                              [w](const Json& e) { return BuildVendorCells(e, w); }, {});
        DrawItemSourceSection(g, layout, 3, QString(),
                              [w](const Json& e) { return BuildMissionCells(e, w); }, {});
        DrawItemSourceSection(
            g, layout, 4, QString(), [w](const Json& e) { return BuildOtherWayCells(e, w); },
            DrawOtherWayStar);
    }
    // Added after the close button and the C.A.S.K. rows, whose regions lie within the card, and
    // before the backdrop, which covers it all and closes the window.
    AddLayerRegion(
        Layer::Modal, card, [] { return Action::None; }, false);
    AddLayerRegion(Layer::Modal, QRectF(0, 60, 1280, 760), CloseItemOverlay(), false);
}

}  // namespace lodestar
