// The Zenith perks section (group cards of perk cards) and the perk detail modal.
//
// Index:
//   PerkKeyText, FindPerkByKey          the perk's identity and its lookup (first match)
//   PaintZenithPerks, DrawPerkCard      the section and one card (draw false only measures)
//   DrawCoverImage                      a cover-cropped picture or the placeholder banner
//   OpenPerkDetail, ClosePerkDetail, PaintPerkDetailOverlay
#pragma once

#include <QRectF>
#include <string>
#include <vector>

#include "window/content/json.h"
#include "window/toolkit/action.h"
#include "window/toolkit/render_cache.h"

class QPainter;

namespace lodestar {

// A perk's "key" as text (a number gives its whole part).
std::string PerkKeyText(const Json& perk);
// The first perk of the groups, in document order, whose key text equals key; group gets its
// group. Null when none matches.
const Json* FindPerkByKey(const std::string& key, const Json** group = nullptr);

float PaintZenithPerks(QPainter& g, float top, bool draw);
// The pictures PaintZenithPerks(g, top, true) draws from the cache (its tiles and the cards on
// screen), with the cards' pictures decoded and scaled ahead: for rendering them beside others.
std::vector<CachedRender> ZenithPerksRenders(QPainter& g, float top);
float DrawPerkCard(QPainter& g, const Json& perk, float x, float y, float width, bool draw);
void DrawCoverImage(QPainter& g, const Json& entry, const QRectF& rect, float radius);

ClickHandler OpenPerkDetail(std::string key);
Action ClosePerkDetail();
void PaintPerkDetailOverlay(QPainter& g);

}  // namespace lodestar
