// The Home page's leader carousel: the leader of four boards of "players.json", one card at a
// time, sliding to the next every 8 seconds; a click opens the Economy page on that board.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "window/toolkit/action.h"

namespace lodestar {

struct LeaderCard {
    QString title;  // the board's title
    QString playerName;
    QString valueText;     // what put the player on top
    std::string imageKey;  // "nano_" + the player's nano number
    std::string boardKey;  // the board's key in "players.json"
};

// The cards of the pinned content (at most four: level, worth, kills, hours), rebuilt only when
// another snapshot is pinned.
const std::vector<LeaderCard>& LeaderCards();
// The FNV-1a hash text of the pinned Players document's bytes, kept with the cards.
const std::string& PlayersHashText();

// Drops the cards and the snapshot they hold (exit).
void ReleaseLeaderCards();

// "%.0f hours" of the number, however long its digits run.
QString FormatHours(double hours);

// The carousel's live value: the index + 1000 when still, else the transition's step of 60.
std::int64_t LeaderLiveValue();

// The carousel painter for rect D: the outgoing card rising and fading, the incoming one
// rising into place; nothing without cards.
void DrawLeaderCarousel(QPainter& g, const QRectF& D);
// The cached picture of card (index modulo the card count) at D's device size.
const QImage* LeaderCardImage(const std::vector<LeaderCard>& cards, QPainter& g,
                              const std::string& playersHash, const QRectF& D, std::uint64_t index);
// Paints one card in rect.
void DrawLeaderCard(QPainter& g, const LeaderCard& card, const QRectF& rect);

// The region card's click: the Economy page on the shown card's board; without cards the board
// stays as it is. Repaint.
Action OpenLeaderBoard();

}  // namespace lodestar
