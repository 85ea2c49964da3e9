/*
 * Draws two lists side by side, players ranked by one chosen metric and up to ten guilds, with
 * metric chips above and a note below. The order of both lists comes ready from the Players
 * document, so nothing is sorted here: ids are looked up and rows laid out. A click on a chip
 * writes LeaderboardMetric, and the next paint reads it to pick the board. Before the rows draw,
 * their pictures are decoded by a pass that walks the same layout, so a change to row spacing or
 * row skipping has to be made in both walks.
 */
#include "pages/data/leaderboards.h"

#include <QPainterPath>
#include <algorithm>
#include <map>

#include "pages/data/data_drawing.h"
#include "pages/data/item_index.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/icon_images.h"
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

// key does three jobs: it names the board in the document, the player's field in DrawPlayerRow,
// and the value a chip click stores.
struct Metric {
    const char* key;
    const char* label;
};
constexpr Metric kMetrics[] = {
    {"worth", "Net worth"}, {"zorins", "Zorins"}, {"rm", "Rift Matter"},
    {"kills", "Kills"},     {"level", "Level"},   {"hours", "Hours played"},
};

// The right edge of the player cards is 34 + 689.04 = 723.04, which leaves a gap of 24 before the
// guild cards at 747.04. Values end at 713.04 and 1236, each 10 inside its card.
constexpr float kPlayerWidth = 689.04f;
constexpr float kGuildX = 747.04f;
constexpr float kGuildWidth = 498.96f;
constexpr float kChipsTop = 52;  // below the board's top
constexpr float kRowsTop = 90;

using ById = std::map<std::int64_t, const Json*>;

// The map points into the list, so it must not outlive the document. When two entries share an id,
// the later one wins.
ById MapById(const Json& list) {
    ById map;
    for (const Json& e : list.items) map[e.Get("id").AsInteger(0)] = &e;
    return map;
}

// The icon of a player's portrait and of a guild's logo.
std::string PortraitIcon(const Json& player) {
    return "nano_" + std::to_string(player.Get("nano").AsInteger(0));
}
std::string LogoIcon(const Json& guild) { return "guild_" + guild.Get("logo").AsString(); }

// The guild a player belongs to, or null.
const Json* GuildOf(const Json& player, const ById& guilds) {
    const Json& guildId = player.Get("guild");
    // Tested before the lookup, because a player without a guild would otherwise be searched for
    // under the fallback id 0.
    if (guildId.kind == JsonKind::Null) return nullptr;
    const auto it = guilds.find(guildId.AsInteger(0));
    return it != guilds.end() ? it->second : nullptr;
}

// Card colours by position: gold-framed first, stripes after.
void DrawRowCard(QPainter& g, const QRectF& rect, std::size_t j) {
    const Argb fill = j % 2 == 1 ? 0x8C03142C : 0xA5061E3E;
    const Argb border = j == 0 ? 0xB2FFD65C : 0x2D3DE9FF;
    FillRoundRectBordered(g, rect, 8, fill, border, 1);
}

QString Text(const Json& v) { return WidenUtf8(v.AsString()); }

// Measures with the same size, 13.5, that the callers pass to DrawZorinsAmount. The two sizes have
// to change together, or the amounts no longer end at the right edge.
float MoneyWidth(std::int64_t amount) {
    return MeasureTextWidth(FormatThousands(amount) + QStringLiteral(" zorins"),
                            *TrebuchetFont(13.5f, true)) +
           20;
}

// Each part is drawn only where the painter's clip meets it (the render of one part of the block).
void DrawPlayerRow(QPainter& g, float r, std::size_t j, const Json& player, const ById& guilds,
                   const std::string& metric) {
    // The skip affects drawing alone: the caller moves on to the next row whether or not this one
    // met the clip.
    if (!Shows(g, QRectF(34, r, kPlayerWidth, 36))) return;
    DrawRowCard(g, QRectF(34, r, kPlayerWidth, 36), j);
    static constexpr Argb kBadges[3] = {0xFFFFD65C, 0xFFD0DEEC, 0xFFD6965C};
    const QRectF badge(42, r + 6, 24, 24);
    if (Shows(g, badge)) {
        // The first three places have their own badge colours; the test on j also keeps the index
        // inside the array of three.
        FillEllipse(g, badge, j < 3 ? kBadges[j] : 0xFF143C6C);
        DrawTextInRect(g, QString::number(j + 1), *ArialBlackFont(11), badge,
                       j < 3 ? Palette.Navy : Palette.Text, AlignCenter, AlignCenter, false);
    }

    const QRectF portrait(74, r + 3, 30, 30);
    // The test area is one unit larger on each side because the ring's 1.5 wide stroke reaches
    // 0.75 beyond the portrait.
    if (Shows(g, portrait.adjusted(-1, -1, 1, 1))) {
        FillEllipse(g, portrait, 0xE5010C1C);
        {
            // The round clip must end before the ring is stroked, or the outer half of the ring
            // would be cut away.
            StateGuard guard(g);
            QPainterPath circle;
            circle.addEllipse(portrait);
            g.setClipPath(circle, Qt::IntersectClip);
            DrawIconCached(g, PortraitIcon(player), portrait);
        }
        QPainterPath ring;
        ring.addEllipse(portrait);
        g.strokePath(ring, MakePen(0x993DE9FF, 1.5f));
    }

    if (Shows(g, QRectF(114, r + 3, 220, 31))) {
        DrawTextInRect(g, Text(player.Get("name")), *TrebuchetFont(14, true),
                       QRectF(114, r + 3, 220, 18), Palette.Text, AlignNear, AlignNear, false);
        if (const Json* guild = GuildOf(player, guilds)) {
            // The guild name starts at 130 beside a drawn logo (114 + 13 + a gap of 3) and moves
            // back to 114 when no logo could be drawn.
            const bool logo = DrawIconCached(g, LogoIcon(*guild), QRectF(114, r + 20, 13, 13));
            DrawTextInRect(g, Text(guild->Get("name")), *TrebuchetFont(11.5f, false),
                           QRectF(logo ? 130 : 114, r + 18, 180, 16), Palette.TextMuted, AlignNear,
                           AlignNear, false);
        }
    }
    if (Shows(g, QRectF(344, r + 9, 120, 20))) {
        DrawPill(g, 344, r + 9,
                 QStringLiteral("Level ") + QString::number(player.Get("level").AsInteger(0)),
                 0xFF8FDCF5, Palette.Navy, 10);
    }
    if (!Shows(g, QRectF(413.04f, r, 300, 36))) return;

    // Both metrics are amounts of money, drawn from a left edge worked out so that they end at
    // 713.04. Net worth adds a second line that splits it into Zorins and items.
    if (metric == "worth" || metric == "zorins") {
        const std::int64_t amount = player.Get(metric).AsInteger(0);
        DrawZorinsAmount(g, 713.04f - MoneyWidth(amount), r + 6, amount, 13.5f);
        if (metric == "worth") {
            DrawTextInRect(
                g,
                FormatThousands(player.Get("zorins").AsInteger(0)) + QStringLiteral(" Zorins + ") +
                    FormatThousands(player.Get("items").AsInteger(0)) + QStringLiteral(" in items"),
                *TrebuchetFont(10.5f, false), QRectF(413.04f, r + 22, 300, 14), Palette.TextMuted,
                AlignFar, AlignNear, false);
        }
        return;
    }
    QString value;
    if (metric == "rm") {
        value = FormatThousands(player.Get("rm").AsInteger(0)) + QStringLiteral(" RM");
    } else if (metric == "kills") {
        value = FormatThousands(player.Get("kills").AsInteger(0)) + QStringLiteral(" kills");
    } else if (metric == "level") {
        value = QStringLiteral("Level ") + QString::number(player.Get("level").AsInteger(0));
    } else {
        // Takes "hours" and also any metric the branches above don't name.
        value = HoursText(player);
    }
    DrawTextInRect(g, value, *TrebuchetFont(14, true), QRectF(473.04f, r + 9, 240, 18), 0xFFFFF3A6,
                   AlignFar, AlignNear, false);
}

void DrawGuildRow(QPainter& g, float q, std::size_t k, const Json& guild) {
    if (!Shows(g, QRectF(kGuildX, q, kGuildWidth, 36))) return;
    DrawRowCard(g, QRectF(kGuildX, q, kGuildWidth, 36), k);
    const QRectF tile(755.04f, q + 3, 30, 30);
    const QString name = Text(guild.Get("name"));
    if (Shows(g, tile.adjusted(-1, -1, 1, 1))) {
        FillRoundRectBordered(g, tile, 6, 0xE5010C1C, 0x663DE9FF, 1);
        // The guild's first letter stands in when the logo can't be drawn; a guild with an empty
        // name keeps the bare tile.
        if (!DrawIconCached(g, LogoIcon(guild), QRectF(757.04f, q + 5, 26, 26)) &&
            !name.isEmpty()) {
            DrawTextInRect(g, ToUpperWide(name.left(1)), *ArialBlackFont(14), tile,
                           Palette.AccentLight, AlignCenter, AlignCenter, false);
        }
    }
    if (Shows(g, QRectF(793.04f, q + 3, 298.96f, 32))) {
        DrawTextInRect(g, name, *TrebuchetFont(14, true), QRectF(793.04f, q + 3, 298.96f, 18),
                       Palette.Text, AlignNear, AlignNear, false);
        const std::int64_t members = guild.Get("members").AsInteger(0);
        // Read as a floating number, since an average can have a fraction; anything that is not a
        // number shows as 0.0.
        const double level =
            guild.Get("level").kind == JsonKind::Number ? guild.Get("level").number : 0;
        DrawTextInRect(g,
                       QString::number(members) +
                           (members == 1 ? QStringLiteral(" member") : QStringLiteral(" members")) +
                           QStringLiteral(" · average level ") + FormatFixed(level, 1),
                       *TrebuchetFont(11.5f, false), QRectF(793.04f, q + 19, 298.96f, 16),
                       Palette.TextMuted, AlignNear, AlignNear, false);
    }
    if (!Shows(g, QRectF(936, q, 300, 36))) return;
    const std::int64_t worth = guild.Get("worth").AsInteger(0);
    DrawZorinsAmount(g, 1236 - MoneyWidth(worth), q + 3, worth, 13.5f);
    DrawTextInRect(
        g, FormatThousands(guild.Get("zorins").AsInteger(0)) + QStringLiteral(" Zorins held"),
        *TrebuchetFont(10.5f, false), QRectF(1076, q + 21, 160, 14), Palette.TextMuted, AlignFar,
        AlignNear, false);
}

}  // namespace

// A missing or non-numeric value gives "0.0 hours".
QString HoursText(const Json& player) {
    const Json& hours = player.Get("hours");
    return FormatFixed(hours.kind == JsonKind::Number ? hours.number : 0.0, 1) +
           QStringLiteral(" hours");
}

// Just stores the key. The board itself is looked up by DrawLeaderboards on the repaint.
Action ChooseLeaderboardMetric(const std::string& key) {
    LeaderboardMetric = key;
    return Action::Repaint;
}

// The portraits and guild logos of the rows that show, decoded side by side before the first
// row draws (only when the rows are drawn, not while they are measured). Rows are 40 apart from
// top.
void DecodeRowIconsAhead(const QPainter& g, float top, const Json& board, const ById& players,
                         const ById& guilds, const std::vector<Json>& guildList,
                         std::size_t guildRows) {
    std::vector<std::string> icons;
    float r = top;
    for (const Json& id : board.items) {
        const auto it = players.find(id.AsInteger(0));
        // An unknown id takes no vertical space, exactly as in DrawLeaderboards. If r advanced
        // here, the visibility test would pick the wrong rows after it.
        if (it == players.end()) continue;
        if (Shows(g, QRectF(34, r, kPlayerWidth, 36))) {
            icons.push_back(PortraitIcon(*it->second));
            // Players of the same guild add the same logo name again; the list is not made unique.
            if (const Json* guild = GuildOf(*it->second, guilds)) icons.push_back(LogoIcon(*guild));
        }
        r += 40;
    }
    for (std::size_t k = 0; k < guildRows; ++k) {
        if (Shows(g, QRectF(kGuildX, top + 40.0f * float(k), kGuildWidth, 36)))
            icons.push_back(LogoIcon(guildList[k]));
    }
    if (!icons.empty()) DecodeIconsAhead(icons);
}

void DecodeLeaderboardIconsAhead(const QPainter& g, float y) {
    const Json& doc = GetContentDoc(ContentDoc::Players);
    const Json& boards = doc.Get("boards");
    // Same early exit as DrawLeaderboards, which draws no rows without the boards.
    if (boards.kind == JsonKind::Null) return;
    const auto& guildList = doc.Get("guilds").items;
    // The two maps are temporaries that live until the call returns, which is long enough because
    // just icon names are taken from them. The top and the limit of ten guilds must match
    // DrawLeaderboards.
    DecodeRowIconsAhead(g, y + kRowsTop, boards.Get(LeaderboardMetric), MapById(doc.Get("players")),
                        MapById(doc.Get("guilds")), guildList,
                        std::min<std::size_t>(guildList.size(), 10));
}

float DrawLeaderboards(QPainter& g, float y) {
    const Json& doc = GetContentDoc(ContentDoc::Players);
    const Json& boards = doc.Get("boards");
    if (boards.kind == JsonKind::Null) return 0;
    const ById players = MapById(doc.Get("players"));
    const ById guilds = MapById(doc.Get("guilds"));

    DrawCachedHeadline(g, QStringLiteral("Top players"), 20, 34, y + 18, 1200);
    DrawCachedHeadline(g, QStringLiteral("Guilds"), 20, kGuildX, y + 18, 1200);

    const float chipsY = y + kChipsTop;
    float x = 34;
    for (const Metric& m : kMetrics) {
        const float w = DrawChipShown(g, x, chipsY, QString::fromUtf8(m.label),
                                      LeaderboardMetric == m.key, 0xFFFFD65C);
        // The region is added whether or not the chip meets the clip, and the key is copied into
        // the handler because the click comes after this loop has ended.
        AddHitRegion(QRectF(x, chipsY, w, 25),
                     [key = std::string(m.key)] { return ChooseLeaderboardMetric(key); });
        x += w + 6;
    }

    float r = y + kRowsTop;
    const Json& board = boards.Get(LeaderboardMetric);
    const auto& guildList = doc.Get("guilds").items;
    const std::size_t guildRows = std::min<std::size_t>(guildList.size(), 10);
    // Has to come before the first row is drawn, or the rows would ask for their icons one at a
    // time.
    DecodeRowIconsAhead(g, r, board, players, guilds, guildList, guildRows);
    // For ids 5, 99, 7 with 99 unknown, two rows are drawn 40 apart with the badges 1 and 3.
    // Position j drives badge and stripe, r drives the place on the page.
    for (std::size_t j = 0; j < board.items.size(); ++j) {
        const auto it = players.find(board.items[j].AsInteger(0));
        if (it == players.end()) continue;  // an unknown id keeps its position number
        DrawPlayerRow(g, r, j, *it->second, guilds, LeaderboardMetric);
        r += 40;
    }

    const Json& totals = doc.Get("totals");
    if (Shows(g, QRectF(kGuildX, chipsY + 4, kGuildWidth, 18))) {
        // The count is raised to at least 0 before the cast, as a negative number would turn into
        // a huge unsigned one.
        DrawTextInRect(
            g,
            FormatCount(std::uint64_t(std::max<std::int64_t>(totals.Get("guilds").AsInteger(0), 0)),
                        QStringLiteral("guild"), QStringLiteral("guilds")) +
                QStringLiteral(", by the members' combined net worth"),
            *TrebuchetFont(12.5f, false), QRectF(kGuildX, chipsY + 4, kGuildWidth, 18),
            Palette.TextMuted, AlignNear, AlignNear, false);
    }
    float q = y + kRowsTop;
    for (std::size_t k = 0; k < guildRows; ++k) {
        DrawGuildRow(g, q, k, guildList[k]);
        q += 40;
    }

    // The note starts under the longer column. With 20 known players and 10 guilds, r is y + 890
    // and q is y + 490, so b is y + 898.
    const float b = std::max(r, q) + 8;
    // Dividing hoursFrom by 86400 turns seconds into whole days for FormatShortDate.
    const QString note =
        QStringLiteral("From the live server. ") +
        FormatUpdatedLine(doc.Get("generated").AsInteger(0)) + QStringLiteral(". ") +
        FormatThousands(totals.Get("players").AsInteger(0)) + QStringLiteral(" players hold ") +
        FormatThousands(totals.Get("zorins").AsInteger(0)) + QStringLiteral(" Zorins and ") +
        FormatThousands(totals.Get("worth").AsInteger(0)) +
        QStringLiteral(
            " Zorins of net worth. Net worth is Zorins plus everything a player owns "
            "(worn, carried, banked, in mail and in the Item Collection) at its worth "
            "below. Hours played since ") +
        FormatShortDate(int32_t(doc.Get("hoursFrom").AsInteger(0) / 86400)) +
        QStringLiteral(" (the server log). Staff are left out.");
    const float d =
        DrawWrappedTextShown(g, note, *TrebuchetFont(12, false), 34, b, 1212, Palette.TextMuted, 3);
    // The height runs from y to the end of the wrapped note plus 18, so it grows with the number
    // of rows and of text lines.
    return b - y + d + 18;
}

}  // namespace lodestar
