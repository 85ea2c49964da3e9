// Chips, pills, tiles and amounts: small labelled shapes that size themselves to their text and
// return the width (flowing blocks: the height) they used; and three shared click bodies.
//
// Index:
//   DrawChip, ChipWidth           filter chip (25 high)
//   StatTile, DrawStatTiles       rows of value tiles (56 high, rows 64 apart)
//   DrawRewardChip(Flow), RewardChipItem   reward chips flowing over lines, "and N more" tail
//   DrawTagPill, DrawPill         upper-case pills
//   RarityName, DrawRarityPill    rarity pill (nothing below rarity 1)
//   DrawKindTag                   slanted kind tag
//   FormatDollarPrice, DrawDollarPrice     "$19.99" in gold display lettering
//   FormatThousandsText, DrawZorinsAmount  coin and "1,234,567 zorins"
//   ReturnCapturedAction, OpenItemOverlay, CloseItemOverlay   shared click-handler bodies
#pragma once

#include <QPainter>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "window/toolkit/action.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// The width DrawChip takes for the label.
float ChipWidth(const QString& label);
// A chip (x, y, width, 25) in colour: selected glows and is tinted, muted is dimmer.
float DrawChip(QPainter& p, float x, float y, const QString& label, bool selected, Argb color,
               bool muted);

// One value tile.
struct StatTile {
    QString value;  // the big text
    QString label;  // the caption
    Argb color;     // colour of the value text
};
// Tiles from (x, y), a tile that is not first in its row and would end past rightLimit starting
// a new row; returns the block's height (56 for no tiles).
float DrawStatTiles(QPainter& p, float x, float y, const std::vector<StatTile>& tiles,
                    float rightLimit);

// A reward chip (24 high): icon when the pack has it, name, " ×N" for counts of 2 or more; returns
// its width; draw false only measures.
float DrawRewardChip(QPainter& p, float x, float y, const QString& name, std::int64_t count,
                     const std::string& iconRef, bool draw);
// One reward of DrawRewardChipFlow.
struct RewardChipItem {
    std::string icon;  // icon reference
    std::int64_t count = 0;
    QString name;
};
// Reward chips flowing over lines 29 apart within width, then "and N more" when moreCount is not
// 0; returns the block's height; draw false only measures.
float DrawRewardChipFlow(QPainter& p, float x, float y, float width,
                         const std::vector<RewardChipItem>& rewards, std::uint64_t moreCount,
                         bool draw);

// Upper-cased "Arial Black" text on a vertical gradient pill (height fontSize + 9); returns width.
float DrawTagPill(QPainter& p, float x, float y, const QString& text, Argb topColor,
                  Argb bottomColor, float fontSize);
// Upper-cased bold text on a solid pill (height fontSize + 7); returns width.
float DrawPill(QPainter& p, float x, float y, const QString& text, Argb fillColor, Argb textColor,
               float fontSize);

// The rarity names of the economy data: 0 "No rarity", 1 "Common", 2 "Uncommon", 3 "Rare",
// 4 "Zenith rare"; empty outside 0..4.
QString RarityName(std::int64_t rarity);
// The rarity pill (17.5 high) of min(rarity, 4); returns 0 and draws nothing below 1.
float DrawRarityPill(QPainter& p, float x, float y, std::int64_t rarity);

// The kind tag (22 high) with its letter-spaced label.
void DrawKindTag(QPainter& p, float x, float y, const QString& text);

// "$19.99" for 1999 cents; a negative amount takes one leading sign: -150 gives "-$1.50".
QString FormatDollarPrice(std::int64_t cents);
// The price in gold display lettering from (x, y) (not upper-cased).
void DrawDollarPrice(QPainter& p, std::int64_t cents, float emSize, float x, float y);

// Decimal text with "," between groups of three and a leading "-" for a negative number.
QString FormatThousandsText(std::int64_t value);
// Coin, the amount and " zorins"; returns the width.
float DrawZorinsAmount(QPainter& p, float x, float y, std::int64_t amount, float size);

// A click body returning the held action and doing nothing else.
ClickHandler ReturnCapturedAction(Action action);
// A click body that sets the item detail overlay id to itemId and returns Repaint.
ClickHandler OpenItemOverlay(std::string itemId);
// A click body that empties the item detail overlay id and returns Repaint.
ClickHandler CloseItemOverlay();

}  // namespace lodestar
