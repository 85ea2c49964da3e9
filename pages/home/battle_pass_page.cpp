/*
 * Paints the battle pass page from the BattlePass content document: season dates and progress,
 * totals, a buy button, a row of tier cards and a row of zones. PaintBattlePassPage hands
 * DrawBattlePass to the page layer, with the current day number as its key. DrawBattlePass reads
 * the document once and passes it down to the section painters. The upper part flows downwards
 * from the measured title and description, while the tiers and zones sit at fixed heights. The
 * only click target added here is the buy button's.
 */
#include "pages/home/battle_pass_page.h"

#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/home/document_numbers.h"
#include "pages/home/home_drawing.h"
#include "pages/home/home_pages.h"
#include "pages/home/page_layer.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/format.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// The panel ends at 72 + 794 = 866, which leaves 16 below it.
constexpr float kPageHeight = 882;
constexpr float kTextX = 38;
constexpr float kBarWidth = 560;
// The painters of the tier and zone rows also use plain y values that fall inside these rows, such
// as 434 for a card's picture and 793 for a zone's name. Moving a row means moving those values
// too.
constexpr float kTierTop = 426;
constexpr float kTierHeight = 196;
constexpr float kTierGap = 12;
constexpr float kTierRowWidth = 1212;
constexpr float kTierMaxWidth = 196;
constexpr float kZoneTop = 786;

struct SeasonProgress {
    std::int64_t length = 1;   // days, at least 1
    std::int64_t left = 0;     // days until the last day; negative once the season is over
    std::int64_t elapsed = 0;  // 0 .. length
};

// Day numbers are 32-bit, so their differences are exact in 64 bits.
SeasonProgress SeasonProgressOf(std::int32_t starts, std::int32_t ends, std::int32_t today) {
    SeasonProgress s;
    // The floor of 1 covers a season whose end is not after its start, and keeps the division in
    // DrawSeasonBar away from zero.
    s.length = std::max<std::int64_t>(std::int64_t(ends) - starts, 1);
    s.left = std::int64_t(ends) - today;
    // Counted back from the end. With starts 100, ends 130 and today 110, left is 20 and elapsed
    // is 10. On day 90, left is 40 and 30 - 40 clamps to 0; on day 135, left is -5, counts as 0
    // and gives the full 30.
    s.elapsed = std::clamp<std::int64_t>(s.length - std::max<std::int64_t>(s.left, 0), 0, s.length);
    return s;
}

// A filled ellipse with an outline, reported to the recorder like the toolkit's shapes.
void DrawBadgeDisc(QPainter& g, const QRectF& rect, Argb fill, Argb outline, float penWidth) {
    FillEllipse(g, rect, fill);
    StateGuard guard(g);
    g.setBrush(Qt::NoBrush);
    g.setPen(MakePen(outline, penWidth));
    g.drawEllipse(rect);
}

// The padlock of a zone the pass still holds closed: shackle arc and body.
void DrawPadlock(QPainter& g, float x) {
    {
        StateGuard guard(g);
        g.setBrush(Qt::NoBrush);
        g.setPen(MakePen(Palette.Orange, 2));
        // From the left point over the top to the right point.
        g.drawArc(QRectF(x + 14.5, 794, 7, 9), 180 * 16, -180 * 16);
    }
    // The body's top at 799 meets the shackle, whose arc ends halfway down its box at 794 + 4.5 =
    // 798.5.
    FillRoundRect(g, QRectF(x + 12, 799, 12, 10), 2, Palette.Orange);
}

void DrawSeasonBar(QPainter& g, std::int32_t starts, std::int32_t ends, float y) {
    const SeasonProgress season = SeasonProgressOf(starts, ends, TodayDayNumber());
    FillRoundRect(g, QRectF(kTextX, y + 4, kBarWidth, 9), 4.5f, 0x21FFFFFF);
    if (season.elapsed > 0) {
        // A season that has barely begun still shows a sliver.
        const double share = double(season.elapsed) * kBarWidth / double(season.length);
        // The least width equals the bar's height, so both rounded ends of radius 4.5 fit. Day 1
        // of 90 would be about 6.2 wide and is drawn 9 wide; day 10 of 30 is about 187.
        const QRectF fill(kTextX, y + 4, std::max(share, 9.0), 9);
        DrawGlow(g, fill, 4.5f, MakeArgb(255, 229, 59, 0.6f), 6);
        FillRoundRectTwoStop(g, fill, 4.5f, {{0, Palette.Gold}, {1, Palette.Orange}});
    }
    // The last day itself still counts as running, with 0 left. The sign test also keeps a
    // negative value out of the unsigned cast.
    const QString days = season.left >= 0
                             ? FormatCount(std::uint64_t(season.left), QStringLiteral("day left"),
                                           QStringLiteral("days left"))
                             : QStringLiteral("Season over");
    DrawTextInRect(g, days, *TrebuchetFont(12.5f, true), QRectF(608, y, 200, 18), Palette.Gold,
                   AlignNear, AlignNear, false);
}

void DrawSeasonTiles(QPainter& g, const Json& doc, float y) {
    const Json& tiers = doc.Get("tiers");
    std::int64_t worth = 0;
    for (std::uint64_t i = 0; i < tiers.Size(); ++i) {
        // A tier without a worth adds 0, and the sum saturates so that huge values in the document
        // cannot overflow it.
        worth = SaturatingAdd(worth, tiers.At(i).Get("reward").Get("worth").AsInteger(0));
    }
    DrawStatTiles(g, kTextX, y,
                  {{QString::number(tiers.Size()), QStringLiteral("tiers"), 0xFFFFFFFF},
                   {QString::number(doc.Get("zones").Size()), QStringLiteral("zones"), 0xFFFFFFFF},
                   {FormatThousands(worth), QStringLiteral("zorins of rewards"), 0xFFFFFFFF}},
                  100000);
}

// The pass as a store item: drawn while the player does not own it, clickable only when the
// store sells an item of that id.
void DrawPassButton(QPainter& g, const Json& doc, float y) {
    const Json& item = doc.Get("item");
    if (item.kind == JsonKind::Null || doc.Get("owned").Truthy()) return;
    const QString label = QStringLiteral("Get the pass · ") +
                          FormatThousands(item.Get("price").AsInteger(0)) +
                          QStringLiteral(" zorins");
    // The pill's width depends on the price text, so the click region takes the width that the
    // drawing call returns.
    const float w = DrawPillButton(g, kTextX, y, label, PillGreen, PillMedium, true, 0);
    // An own copy of the id, because the click body keeps it after this paint. It is moved only
    // once the lookup has used it.
    std::string id = item.Get("id").AsString();
    if (FindStoreItem(id)) AddHitRegion(QRectF(kTextX, y, w, 30), OpenItemOverlay(std::move(id)));
}

// Card width: the row is shared evenly, but a card never grows past the cap.
float TierCardWidth(std::uint64_t tierCount) {
    const double n = double(std::max<std::uint64_t>(tierCount, 1));
    // There is one gap fewer than there are cards. Six tiers give (1212 - 60) / 6 = 192 each; five
    // would give 232.8 and are capped at 196, leaving the row's right end empty. No tiers count as
    // one, which avoids dividing by zero.
    return float(std::min((kTierRowWidth - (n - 1) * kTierGap) / n, double(kTierMaxWidth)));
}

void DrawTierCard(QPainter& g, const Json& tier, std::uint64_t index, float x, float w, float step,
                  bool last) {
    const float cx = x + w / 2;
    const QRectF card(x, kTierTop, w, kTierHeight);
    const bool reached = tier.Get("reached").Truthy();
    // Drawn before the card so that the next tier's badge covers its end.
    if (!last) FillRoundRect(g, QRectF(cx, 648.5, step, 5), 0, 0x23FFFFFF);
    if (reached) {
        DrawGlow(g, card, 12, 0x993DE9FF, 8);
        FillRoundRectBordered(g, card, 12, 0xE5041832, Palette.Accent, 1.5f);
    } else {
        FillRoundRectBordered(g, card, 12, 0xE5041832, 0x4C3DE9FF, 1.5f);
    }

    const Json& reward = tier.Get("reward");
    DrawArt(g, QRectF(x + 8, 434, w - 16, 98), 9, reward.Get("icon").AsString(), 76, QString());
    DrawTextInRect(g, WidenUtf8(reward.Get("title").AsString()), *TrebuchetFont(13.5f, true),
                   QRectF(x + 10, 542, w - 20, 18), Palette.Text, AlignNear, AlignNear, false);

    const std::int64_t rarity = reward.Get("rarity").AsInteger(0);
    const QString kind = WidenUtf8(reward.Get("kind").AsString());
    const QFont& kindFont = *TrebuchetFont(12, false);
    DrawTextInRect(g, rarity >= 1 ? kind + QStringLiteral(" ·") : kind, kindFont,
                   QRectF(x + 10, 563, 200, 16), Palette.TextMuted, AlignNear, AlignNear, false);
    // The pill starts after the kind, the dot and a trailing space, measured in the font that drew
    // the kind. The dot itself is drawn only for a rarity of 1 or more.
    DrawRarityPill(g, x + 10 + MeasureTextWidth(kind + QStringLiteral(" · "), kindFont), 562,
                   rarity);
    DrawZorinsAmount(g, x + 10, 596, reward.Get("worth").AsInteger(0), 12.5f);

    const QRectF badge(cx - 15, 636, 30, 30);
    DrawBadgeDisc(g, badge, reached ? Palette.AccentLight : 0xFF0B2447,
                  reached ? 0xFFFFFFFF : 0x72AEEFFF, 2.5f);
    // A tier without its own number shows its place in the list, counted from 1.
    const std::int64_t number = tier.Get("tier").AsInteger(std::int64_t(index) + 1);
    DrawTextInRect(g, QString::number(number), *ArialBlackFont(12), badge,
                   reached ? Palette.Navy : Palette.Text, AlignCenter, AlignCenter, false);

    const QString level = QString::number(tier.Get("level").AsInteger(0));
    DrawTextInRect(g, QStringLiteral("Level ") + level, *TrebuchetFont(13, true),
                   QRectF(cx - 90, 673, 180, 18), Palette.Text, AlignCenter, AlignNear, false);
    DrawTextInRect(g, reached ? QStringLiteral("Reached") : QStringLiteral("from level ") + level,
                   kindFont, QRectF(cx - 90, 691, 180, 16),
                   reached ? Palette.Gold : Palette.TextMuted, AlignCenter, AlignNear, false);
}

void DrawTiers(QPainter& g, const Json& doc) {
    DrawHeadline(g, QStringLiteral("Tiers"), 18, 34, 372, 1200, true);
    DrawTextInRect(g,
                   QStringLiteral("Each tier opens at a player level. Your progress shows here "
                                  "once the launcher can sign you in."),
                   *TrebuchetFont(13.5f, false), QRectF(34, 398, 1000, 18), Palette.TextMuted,
                   AlignNear, AlignNear, false);
    const Json& tiers = doc.Get("tiers");
    const std::uint64_t count = tiers.Size();
    const float w = TierCardWidth(count);
    const float step = w + kTierGap;
    // The tiers' reward pictures, decoded side by side before the first card draws.
    std::vector<std::string> icons;
    for (const Json& tier : tiers.items) icons.push_back(tier.Get("reward").Get("icon").AsString());
    DecodeIconsAhead(icons);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Six cards of 192 have a step of 204, so the third starts at 34 + 408 = 442.
        DrawTierCard(g, tiers.At(i), i, 34 + float(i) * step, w, step, i + 1 == count);
    }
}

// One row that never wraps: chips past the panel's edge are cut by the page clip.
void DrawZones(QPainter& g, const Json& doc) {
    DrawHeadline(g, QStringLiteral("Zones in the pass"), 18, 34, 748, 1200, true);
    const QFont& nameFont = *TrebuchetFont(13.5f, true);
    const QFont& statusFont = *TrebuchetFont(12, false);
    float x = 34;
    for (const Json& zone : doc.Get("zones").items) {
        const QString name = WidenUtf8(zone.Get("name").AsString());
        // The 52 beyond the name holds a locked zone's 30 for the padlock and 10 on the right,
        // with 12 to spare. Short names still get a chip 200 wide, and the next chip starts 8
        // after this one.
        const float w = std::max(MeasureTextWidth(name, nameFont) + 52, 200.0f);
        const bool unlocked = zone.Get("unlocked").Truthy();
        FillRoundRectBordered(g, QRectF(x, kZoneTop, w, 50), 10, 0xC603122A,
                              unlocked ? Palette.Green : Palette.AccentFaint, 1);
        float tx = x + 12;
        if (!unlocked) {
            DrawPadlock(g, x);
            tx = x + 30;
        }
        DrawTextInRect(g, name, nameFont, QRectF(tx, 793, w - (tx - x) - 10, 18), Palette.Text,
                       AlignNear, AlignNear, false);
        DrawTextInRect(g, unlocked ? QStringLiteral("Open") : QStringLiteral("With the pass"),
                       statusFont, QRectF(x + 12, 813, w - 24, 16), Palette.TextMuted, AlignNear,
                       AlignNear, false);
        x += w + 8;
    }
}

void DrawBattlePass(QPainter& g) {
    const Json& doc = GetContentDoc(ContentDoc::BattlePass);
    const QRectF panel(12, 72, 1256, 794);
    DrawPagePanel(g, panel, 14, true);
    DrawHeroBanner(g, panel, 280, ArtworkImage(), 0.82f);

    const std::int32_t starts = ParseDateDays(doc.Get("starts").AsString());
    const std::int32_t ends = ParseDateDays(doc.Get("ends").AsString());
    DrawKicker(g,
               QStringLiteral("Battle pass · ") + FormatLongDate(starts) + QStringLiteral(" to ") +
                   FormatLongDate(ends),
               kTextX, 100, Palette.Gold);
    const float h =
        DrawHeadline(g, WidenUtf8(doc.Get("title").AsString()), 25, kTextX, 120, 700, true);
    const float a = DrawWrappedText(g, WidenUtf8(doc.Get("about").AsString()),
                                    *TrebuchetFont(14, false), kTextX, 126 + h, 620, 0xFFE0F3FF, 2);
    // The description starts 6 below the headline's height and the bar another 10 below the
    // description. The button ends at y + 122 and the Tiers heading stays at 372, so the two
    // heights together must stay within 114 to keep them apart.
    const float y = 136 + h + a;

    DrawSeasonBar(g, starts, ends, y);
    DrawSeasonTiles(g, doc, y + 24);
    DrawPassButton(g, doc, y + 92);
    DrawTiers(g, doc);
    DrawHRule(g, 14, 728, 1252, 0x473DE9FF);
    DrawZones(g, doc);
}

}  // namespace

// The day number is part of the layer's key, so a page painted yesterday and one painted today
// have different keys. The content height is the same for every document.
float PaintBattlePassPage(QPainter& g) {
    // The bar and the days text change with the date.
    return DrawPageLayer(
        g, PageLayerSlot::BattlePass, std::to_string(TodayDayNumber()), [] { return kPageHeight; },
        DrawBattlePass);
}

// Puts the painter into the shared page table, so this has to run before the page is painted
// through that table.
void InstallBattlePassPage() { PagePainters().battlePass = PaintBattlePassPage; }

}  // namespace lodestar
