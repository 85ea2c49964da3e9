// The place card of the DLC showcase: the text column beside a place's name plate (name, level
// pill, description, people, enemies, missions, O.R.B.s and services), and the level-range
// text that the DLC list and the showcase share.
//
// One routine both measures and draws a card, so the showcase can lay out its panel and its
// section offsets with the very heights it will draw.
#pragma once

#include <QPainter>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "window/content/json.h"
#include "window/toolkit/chips.h"

namespace lodestar {

// What every card of one showcase paint shares.
struct PlaceCardContext {
    QPainter& g;
    // Person name -> icon-pack image name; a name it lacks is added with no icon (one paint).
    std::map<std::string, std::string> personIcons;
};

// The running position of one card's titled sections.
struct PlaceSectionCursor {
    bool draw = false;
    QPainter& g;
    float x = 0;
    float y = 0;  // where the next section goes; each section moves it down
    float width = 0;
};

// Draws (draw true) or only measures the card of place at (x, y) in width; returns its height,
// the same either way.
float DrawPlaceCard(PlaceCardContext& context, const Json& place, float x, float y, float width,
                    bool draw);

// One titled chip section ("You meet", "Enemies", "O.R.B.s"): nothing at all without chips;
// else the title in the 92-unit label column and the chips beside it, then a 7-unit gap.
void DrawPlaceListSection(PlaceSectionCursor& cursor, const QString& title,
                          const std::vector<RewardChipItem>& chips, std::uint64_t moreCount);

// "Level 25" or "Levels 25–36" of a [low, high] value; empty for fewer than two elements.
QString FormatLevelRange(const Json& levels);

}  // namespace lodestar
