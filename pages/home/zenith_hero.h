// The Zenith page's hero card: kicker, title, line, the plan cards or the single price, and the
// slanted gold buy button with its glow, shine, hover, press and focus outline.
//
// Index:
//   HeroHeight, PlansTall, BuyButtonTop, LifetimeSelected   the hero's derived geometry
//   PaintZenithHero, DrawZenithHeroContent                  the card, the videos and the button
//   PlanButtonRect, DrawPlanCard, DrawBuyButton
//   ZenithCheckoutUrl, OpenZenithCheckout, ChooseMonthlyPlan, ChooseLifetimePlan
#pragma once

#include <QRectF>
#include <string>

#include "window/content/json.h"
#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// 423 with two or more videos, else 346.
float HeroHeight();
// The plans are buyable and there are two or more videos: taller plan cards, lower button.
bool PlansTall();
// Page y of the buy button: Y + 248, plus 48 for tall plans.
float BuyButtonTop();
// The Lifetime plan is chosen and the plans are buyable.
bool LifetimeSelected();
// The buy button's rectangle (X + 32, BuyButtonTop(), 464, 72).
QRectF BuyButtonRect();

// The hero card, the videos card and the buy button (page coordinates); with a clip only what
// meets it.
float PaintZenithHero(QPainter& g, const QRectF* clip);
// One of those three parts (HeroPart), as PaintZenithHero draws it.
enum class HeroPart : int { Card = 0, Videos = 1, BuyButton = 2 };
void PaintZenithHeroPart(QPainter& g, HeroPart part, const QRectF* clip);
// Whether the hero card's picture is in the render cache (for this painter's scale).
bool ZenithHeroCardKept(const QPainter& g);
// The pictures the hero's parts are about to render, decoded and scaled side by side.
void PrepareZenithHeroPictures(const QPainter& g);
void DrawZenithHeroContent(QPainter& g, const QRectF& card);
// Plan 0 Monthly, 1 Lifetime, in the hero's layout rectangle.
QRectF PlanButtonRect(const QRectF& layout, int plan);
void DrawPlanCard(QPainter& g, const QRectF& rect, const Json& plan, bool lifetime, bool selected);
void DrawBuyButton(QPainter& g, const QRectF& rect, float clock);

// The selected plan's checkout address when the plans are buyable and it has one, else the
// hero's.
std::string ZenithCheckoutUrl();
// The buy button: the membership checkout when the site check accepts the address, else None.
Action OpenZenithCheckout();
Action ChooseMonthlyPlan();
Action ChooseLifetimePlan();

}  // namespace lodestar
