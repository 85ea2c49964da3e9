/*
 * Lays out and paints one expansion in two passes. The measure pass works out the height of each
 * place, the texts and the loot, and stores them in a ShowcaseLayout; the draw pass walks the same
 * order of blocks using those numbers, so it can skip blocks outside the current layer without
 * losing its position. Section tops from the measure pass also feed the tab strip, whose handlers
 * change the page's scroll offset. The two passes share fonts, widths and gaps, and a change to
 * one must be made in the other.
 */
#include "pages/home/dlc_showcase.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/home/page_layer.h"
#include "pages/home/place_card.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// The 300 units between this and kTabsTop are the hero banner's height. The header's blocks flow
// down within that span, while everything under the tabs starts from fixed offsets.
constexpr float kPanelTop = 106;
constexpr float kTabsTop = 406;
// A 16:9 name plate: 470 wide gives 264.375.
constexpr float kNamePlateHeight = 264.375f;
constexpr float kCardX = 530;
constexpr float kCardWidth = 714;
// The description, a gap of 24 and the travel box fill the row: 36 + 703.36 + 24 = 763.36, and
// 763.36 + 480.64 = 1244, the right edge of the cards.
constexpr float kAboutWidth = 703.36f;
constexpr float kTravelX = 763.36f;
constexpr float kTravelWidth = 480.64f;
// The travel box less 14 units of padding on each side.
constexpr float kTravelTextWidth = 452.64f;
// A 396 x 64 tile plus a gap of 10 each way. Three columns end at 36 + 2 * 406 + 396 = 1244.
constexpr float kLootPitchX = 406;
constexpr float kLootPitchY = 74;

QString TextOf(const Json& value) { return WidenUtf8(value.AsString()); }

// A "Getting there" line with its bullet.
QString TravelLine(const Json& entry) {
    return QChar(0x2022) + QStringLiteral("  ") + TextOf(entry);
}

// What the showcase lays out before it draws anything.
struct ShowcaseLayout {
    std::vector<float> placeHeights;  // name plate or card, whichever is taller, plus 40
    std::vector<float> sectionTops;   // page y of each place's divider
    float travelHeight = 0;
    float topHeight = 0;  // description or "Getting there", whichever is taller, plus 40
    float lootHeight = 0;
    float panelHeight = 0;
};

// Works out every height before painting. The order of blocks and the constants here must match
// DrawShowcase, or tabs scroll to the wrong place and the panel ends too early or too late.
ShowcaseLayout MeasureShowcase(PlaceCardContext& context, const Json& doc) {
    ShowcaseLayout l;
    const Json& places = doc.Get("places");
    if (places.kind == JsonKind::Array) {
        for (const Json& place : places.items) {
            const float card = DrawPlaceCard(context, place, kCardX, 0, kCardWidth, false);
            // The extra 40 is 20 above and 20 below. A 300 high card gives 340; a 200 high one is
            // shorter than the name plate and gives 304.375.
            l.placeHeights.push_back(std::max(card, kNamePlateHeight) + 40);
        }
    }
    const QFont& travelFont = *TrebuchetFont(12.5f, false);
    // The heading takes 30 units above the first line and 4 remain at the bottom, so the box is 34
    // high when there are no entries. Each entry adds its wrapped height and 3, as in the draw
    // loop.
    l.travelHeight = 34;
    for (const Json& entry : doc.Get("travel").items) {
        l.travelHeight += MeasureTextHeight(TravelLine(entry), travelFont, kTravelTextWidth) + 3;
    }
    const float about =
        MeasureTextHeight(TextOf(doc.Get("about")), *TrebuchetFont(14, false), kAboutWidth);
    l.topHeight = std::max(l.travelHeight, about) + 40;
    const std::uint64_t loot = doc.Get("loot").Size();
    // Adding 2 before dividing rounds up to whole rows: 7 entries need 3 rows, 3 * 74 + 70 = 292.
    // Without loot the height stays 0 and no section is drawn.
    if (loot > 0) l.lootHeight = float((loot + 2) / 3) * kLootPitchY + 70;

    // 458 is the tab strip's top plus 52. With a top block of 200 the first place starts at 658,
    // and if that place is 340 high the next starts at 998.
    float y = l.topHeight + 458;
    float placesHeight = 0;
    for (float h : l.placeHeights) {
        l.sectionTops.push_back(y);
        y += h;
        placesHeight += h;
    }
    // 352 is 458 less the panel's top of 106, which makes the panel end exactly where the last
    // block does.
    l.panelHeight = l.topHeight + 352 + l.lootHeight + placesHeight;
    return l;
}

// Level range, title, tagline, tiles and the "Get it" button; the store item, when there is
// one, names and prices the expansion.
// With draw false the title is only measured (the button's region still goes where it is drawn).
void DrawShowcaseHeader(QPainter& g, const Json& doc, const Json* item, bool draw) {
    const Json& totals = doc.Get("totals");
    DrawKicker(g, QStringLiteral("DLC · ") + FormatLevelRange(totals.Get("levels")), 38, 134,
               Palette.Gold);
    const float h =
        DrawHeadline(g, TextOf((item ? *item : doc).Get("title")), 27, 38, 154, 760, draw);
    // Drawn even when draw is false, because its returned height places the tiles and the button.
    // It is limited to three lines.
    const float t = DrawWrappedText(g, TextOf(doc.Get("tagline")), *TrebuchetFont(15, false), 38,
                                    160 + h, 480, 0xFFE2F4FF, 3);
    const float sy = 160 + h + t + 12;
    auto tile = [&totals](const char* key, const char* label) {
        return StatTile{FormatThousands(totals.Get(key).AsInteger(0)), QString::fromUtf8(label),
                        0xFFFFFFFF};
    };
    DrawStatTiles(g, 38, sy,
                  {tile("places", "places"), tile("missions", "missions"),
                   tile("enemies", "kinds of enemies"), tile("people", "people to meet")},
                  100000);
    if (item && !item->Get("owned").Truthy()) {
        // A store price is in cents, as the shop shows it.
        const QString label =
            QStringLiteral("Get it · ") + FormatDollarPrice(item->Get("price").AsInteger(0));
        const float w = DrawPillButton(g, 38, sy + 68, label, PillGreen, PillMedium, true, 0);
        // Uses the width returned for the drawn label, so the region fits the button whatever the
        // price's length.
        AddHitRegion(QRectF(38, sy + 68, w, 30), OpenItemOverlay(item->Get("id").AsString()));
    }
}

void DrawAboutAndTravel(QPainter& g, const Json& doc, float travelHeight) {
    DrawWrappedText(g, TextOf(doc.Get("about")), *TrebuchetFont(14, false), 36, 478, kAboutWidth,
                    Palette.Text, 0);
    FillRoundRectBordered(g, QRectF(kTravelX, 476, kTravelWidth, travelHeight), 10, 0xBF03122A,
                          0x593DE9FF, 1);
    DrawKickerSmall(g, QStringLiteral("Getting there"), kTravelX + 14, 487, Palette.AccentLight);
    const QFont& font = *TrebuchetFont(12.5f, false);
    // Starts 30 below the box's top at 476, matching the measured height. Font and text width must
    // equal those of the measure pass, or lines would run past the box.
    float y = 506;
    for (const Json& entry : doc.Get("travel").items) {
        y += DrawWrappedText(g, TravelLine(entry), font, kTravelX + 14, y, kTravelTextWidth,
                             Palette.Text, 0) +
             3;
    }
}

// Rows of three tiles: icon well, name and a two-line note.
void DrawLoot(QPainter& g, const Json& loot, float y) {
    DrawHRule(g, 14, y, 1252, Palette.Divider);
    DrawHeadline(g, QStringLiteral("O.R.B.s and loot"), 18, 36, y + 20, 1200, true);
    const QFont& nameFont = *TrebuchetFont(13, true);
    const QFont& aboutFont = *TrebuchetFont(12, false);
    for (std::uint64_t i = 0; i < loot.Size(); ++i) {
        const Json& entry = loot.At(i);
        // Fills rows from left to right: entry 4 lands in column 1 of row 1, at x 442 and y + 130.
        const float tx = 36 + kLootPitchX * float(i % 3);
        const float ty = y + 56 + kLootPitchY * float(i / 3);
        FillRoundRectBordered(g, QRectF(tx, ty, 396, 64), 10, 0xBF03122A, 0x4C3DE9FF, 1);
        FillRoundRectBordered(g, QRectF(tx + 8, ty + 8, 48, 48), 8, 0xCC010C1C, 0x3F3DE9FF, 1);
        DrawIconCached(g, entry.Get("icon").AsString(), QRectF(tx + 10, ty + 10, 44, 44));
        DrawTextInRect(g, TextOf(entry.Get("name")), nameFont, QRectF(tx + 66, ty + 8, 322, 18),
                       Palette.Text, AlignNear, AlignNear, false);
        DrawWrappedText(g, TextOf(entry.Get("about")), aboutFont, tx + 66, ty + 26, 322,
                        Palette.TextMuted, 2);
    }
}

}  // namespace

const Json* ShowcaseStoreItem(const Json& showcase) {
    const std::string id = showcase.Get("id").AsString();
    // Without this, a showcase with no id would match any item whose "showcase" reads as an empty
    // string.
    if (id.empty()) return nullptr;
    const Json* found = nullptr;
    for (const Json& item : GetContentDoc(ContentDoc::Store).Get("items").items) {
        // No early exit, so a later match replaces an earlier one. The pointer refers into the
        // Store document and must not be kept past a content refresh.
        if (item.Get("showcase").AsString() == id) found = &item;
    }
    return found;
}

ClickHandler CloseDlcShowcase() {
    return [] {
        // With the id empty, the next paint of the DLC page finds no showcase to open and draws
        // the pack list.
        DlcShowcaseId.clear();
        return Action::Repaint;
    };
}

ClickHandler ScrollToShowcaseSection(float pageY) {
    return [pageY] {
        // Subtracts the 60 high top bar and a gap of 10: a section at 658 scrolls to 588. The
        // clamp keeps a section near the top from giving a negative offset.
        PageScroll(PageId::Dlc) = std::max(pageY - 60 - 10, 0.0f);
        return Action::Repaint;
    };
}

TabHandlerFactory ShowcaseTabHandler(std::vector<float> sectionTops) {
    // The factory owns its copy of the offsets, and each handler holds just one float, so a click
    // does not depend on the layout of the paint that made it.
    return [tops = std::move(sectionTops)](unsigned index) -> ClickHandler {
        // An index past the last place gets an empty handler instead of reading beyond the vector.
        if (index >= tops.size()) return {};
        return ScrollToShowcaseSection(tops[index]);
    };
}

namespace {

PlaceCardContext MakePlaceCardContext(QPainter& g, const Json& doc) {
    PlaceCardContext context{g, {}};
    // A later person of the same name wins.
    for (const Json& person : doc.Get("people").items) {
        context.personIcons[person.Get("name").AsString()] = person.Get("icon").AsString();
    }
    return context;
}

// The people's, enemies' and loot icons of the showcase, decoded side by side before the measure
// pass (which lays out the icon chips) looks at the first of them.
void DecodeShowcaseIconsAhead(const Json& doc, const PlaceCardContext& context) {
    std::vector<std::string> icons;
    // Reads the map rather than the document, so an icon replaced by a later person of the same
    // name is not decoded for nothing.
    for (const auto& [name, icon] : context.personIcons) icons.push_back(icon);
    for (const Json& place : doc.Get("places").items) {
        for (const Json& enemy : place.Get("enemies").items)
            icons.push_back(enemy.Get("icon").AsString());
    }
    for (const Json& entry : doc.Get("loot").items) icons.push_back(entry.Get("icon").AsString());
    DecodeIconsAhead(icons);
}

// The draw pass, with the heights and offsets of the measure pass. A picture of part of the page
// leaves out the costly drawing of the blocks it does not hold, never a click region.
void DrawShowcase(QPainter& g, const Json& doc, const ShowcaseLayout& layout) {
    const float back =
        DrawPillButton(g, 12, 72, QStringLiteral("‹ All DLC"), PillBlue, PillSmall, true, 0);
    AddHitRegion(QRectF(12, 72, back, 24), CloseDlcShowcase());

    const Json* item = ShowcaseStoreItem(doc);
    // A new context bound to this pass's painter, which need not be the one used for measuring.
    PlaceCardContext context = MakePlaceCardContext(g, doc);
    const QRectF panel(12, kPanelTop, 1256, layout.panelHeight);
    DrawPagePanel(g, panel, 14, true);
    const bool header = !OutsidePageLayer(QRectF(0, kPanelTop, 1280, kTabsTop - kPanelTop));
    if (header) DrawHeroBanner(g, panel, 300, ArtworkImage(), 0.78f);
    DrawShowcaseHeader(g, doc, item, header);

    const Json& places = doc.Get("places");
    std::vector<TabStripItem> tabs;
    // Counts measured heights, not the document's places, so the tabs match sectionTops one to one
    // and both stay empty when "places" is not an array.
    for (std::uint64_t i = 0; i < layout.placeHeights.size(); ++i) {
        const Json& place = places.At(i);
        tabs.push_back({TextOf(place.Get("name")), FormatLevelRange(place.Get("levels"))});
    }
    // Drawn even when the strip lies outside the layer, because this call also hands over the tab
    // handlers.
    DrawTabStrip(g, 14, kTabsTop, 1252, tabs, ShowcaseTabHandler(layout.sectionTops));
    if (!OutsidePageLayer(QRectF(0, kTabsTop + 52, 1280, layout.topHeight))) {
        DrawAboutAndTravel(g, doc, layout.travelHeight);
    }

    // The same start as in the measure pass; from here y must retrace sectionTops.
    float y = layout.topHeight + 458;
    for (std::uint64_t i = 0; i < layout.placeHeights.size(); ++i) {
        const Json& place = places.At(i);
        if (!OutsidePageLayer(QRectF(0, y, 1280, layout.placeHeights[i]))) {
            DrawHRule(g, 14, y, 1252, Palette.Divider);
            const QRectF plate(36, y + 20, 470, kNamePlateHeight);
            DrawBannerButton(g, plate, 12, TextOf(place.Get("name")), 30);
            StrokeRoundedRect(g, plate, 12, 0x7F3DE9FF, 1.5f);
            DrawPlaceCard(context, place, kCardX, y + 20, kCardWidth, true);
        }
        // Advances for skipped places too; otherwise the places after them and the loot would move
        // up.
        y += layout.placeHeights[i];
    }
    const Json& loot = doc.Get("loot");
    if (loot.Size() > 0 && !OutsidePageLayer(QRectF(0, y, 1280, layout.lootHeight))) {
        DrawLoot(g, loot, y);
    }
}

}  // namespace

float PaintDlcShowcase(QPainter& g, const Json& doc) {
    // The measure pass runs first, whenever the page is drawn; the draw pass uses its layout.
    ShowcaseLayout layout;
    // Both callbacks hold references to this function's locals, so they have to run before it
    // returns, the measuring one first. The id is passed along with the slot to tell one showcase
    // from another.
    return DrawPageLayer(
        g, PageLayerSlot::DlcShowcase, doc.Get("id").AsString(),
        [&g, &doc, &layout] {
            PlaceCardContext context = MakePlaceCardContext(g, doc);
            // The context must exist first, since the people's icons are taken from it.
            DecodeShowcaseIconsAhead(doc, context);
            layout = MeasureShowcase(context, doc);
            // For a panel height of 1488.375 the page is 106 + 1488.375 + 16 = 1610.375 high.
            return kPanelTop + layout.panelHeight + 16;
        },
        [&doc, &layout](QPainter& p) { DrawShowcase(p, doc, layout); });
}

}  // namespace lodestar
