// The leaderboards block of the economy page: top players of one metric and the first guilds.
#pragma once

#include <QPainter>
#include <QString>
#include <string>

#include "window/content/json.h"
#include "window/toolkit/action.h"

namespace lodestar {

// Paints the block with its top at page y and returns its height (0 without "boards").
float DrawLeaderboards(QPainter& g, float y);
// Decodes the pictures of the rows DrawLeaderboards(g, y) would draw under g's clip, side by
// side, ahead of it.
void DecodeLeaderboardIconsAhead(const QPainter& g, float y);
// The metric chip's click body: LeaderboardMetric := key; Repaint.
Action ChooseLeaderboardMetric(const std::string& key);
// The player's "hours" as "%.1f hours".
QString HoursText(const Json& player);

}  // namespace lodestar
