/*
 * Draws the hero in three parts: a card kept as a cached picture, the videos, and a buy button
 * whose face is cached while its glow, scale and shine are drawn anew on each paint. All positions
 * derive from ZenithLayout's origin and width, so the page has to set those before calling
 * anything here that draws or measures. A plan choice only flips ZenithState.lifetimeChosen and
 * asks for a repaint; the next paint then builds different cache keys and so shows the other
 * pictures.
 */
#include "pages/home/zenith_hero.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "pages/home/zenith_videos.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/json_text.h"
#include "window/dropdown.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

const Json& Hero() { return GetContentDoc(ContentDoc::Zenith).Get("hero"); }
const Json& Plans() { return Hero().Get("plans"); }

QString HeroText(const char* key, const QString& fallback) {
    return JsonTextOr(Hero().Get(key), fallback);
}

// Takes the height from HeroHeight() rather than from the stored ZenithLayout.heroHeight, but x, y
// and width must already be set.
QRectF LayoutRect() {
    return QRectF(ZenithLayout.x, ZenithLayout.y, ZenithLayout.width, HeroHeight());
}

// The slanted face (x + 12, y), (x + w, y), (x + w - 12, y + h), (x, y + h).
QPainterPath FacePath(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.x() + 12, r.y());
    path.lineTo(r.right(), r.y());
    path.lineTo(r.right() - 12, r.bottom());
    path.lineTo(r.x(), r.bottom());
    path.closeSubpath();
    return path;
}

// The parallelogram around the face, d out at the slanted corners and e out at the others.
QPainterPath OutlinePath(const QRectF& r, float inset, float out) {
    QPainterPath path;
    path.moveTo(r.x() + inset, r.y() - out);
    path.lineTo(r.right() + out, r.y() - out);
    path.lineTo(r.right() - inset, r.bottom() + out);
    path.lineTo(r.x() - out, r.bottom() + out);
    path.closeSubpath();
    return path;
}

// Closed sales win over everything else; after that the chosen plan's own button text is used if
// the plans are buyable, and the hero's general text if not.
QString BuyLabel() {
    if (!IsSalesOpen()) return HeroText("closedButton", QStringLiteral("Opening soon"));
    if (ArePlansBuyable()) {
        const bool life = LifetimeSelected();
        return JsonTextOr(GetSelectedPlan(ZenithState.lifetimeChosen).Get("button"),
                          life ? QStringLiteral("Get Lifetime") : QStringLiteral("Buy Zenith"));
    }
    return HeroText("button", QStringLiteral("Buy Zenith"));
}

// Follows the slant of the face: for a button 72 high the sides shift 13 over 84, close to the
// face's 12 over 72.
void DrawFocusOutline(QPainter& g, const QRectF& r) {
    StateGuard guard(g);
    QPen pen = MakePen(Palette.Accent, 2);
    pen.setStyle(Qt::DashLine);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.x() + 7, r.y() - 6);
    path.lineTo(r.right() + 6, r.y() - 6);
    path.lineTo(r.right() - 7, r.bottom() + 6);
    path.lineTo(r.x() - 6, r.bottom() + 6);
    path.closeSubpath();
    g.drawPath(path);
}

}  // namespace

// With fewer than two videos 229 loses to the floor of 252, giving 252 + 94 = 346; the thumbnails'
// 100 lifts it to 329 + 94 = 423.
float HeroHeight() {
    return std::max(252.0f, 229.0f + (VideoCount() >= 2 ? 100.0f : 0.0f)) + 94.0f;
}

// The taller plan cards need the height that the second video adds to the hero, hence both
// conditions.
bool PlansTall() { return ArePlansBuyable() && VideoCount() >= 2; }

// With the layout at y 72 this is 320, or 368 for tall plans. Two videos without buyable plans
// make the hero taller but leave the button at 320.
float BuyButtonTop() { return ZenithLayout.y + 248 + (PlansTall() ? 48 : 0); }

// lifetimeChosen can stay true while the plans are not buyable, so labels and cache keys ask this
// instead of the raw flag.
bool LifetimeSelected() { return ZenithState.lifetimeChosen && ArePlansBuyable(); }

QRectF BuyButtonRect() { return QRectF(ZenithLayout.x + 32, BuyButtonTop(), 464, 72); }

// A plan's address counts as soon as it is a JSON string, even an empty one; a missing value or
// one of another kind falls back to the hero's address.
std::string ZenithCheckoutUrl() {
    if (ArePlansBuyable()) {
        const Json& url = GetSelectedPlan(ZenithState.lifetimeChosen).Get("checkoutUrl");
        if (url.kind == JsonKind::String) return url.text;
    }
    return Hero().Get("checkoutUrl").AsString();
}

// The address is looked up when the handler runs, not when the region is registered, so it follows
// the latest plan choice.
Action OpenZenithCheckout() {
    return SetPendingLink(ZenithCheckoutUrl(), Action::CheckoutMembership);
}

Action ChooseMonthlyPlan() {
    ZenithState.lifetimeChosen = false;
    return Action::Repaint;
}

Action ChooseLifetimePlan() {
    ZenithState.lifetimeChosen = true;
    return Action::Repaint;
}

// Used both to draw the cards and to register their clicks, which keeps the two aligned. For a
// layout 1256 wide at (12, 72) a card is (1256 - 512) / 2 = 372 wide, at x 46 and 430; together
// with the gap of 12 they fill the 756 of the text column. The low cards span y 254 to 300, the
// tall ones 261 to 325.
QRectF PlanButtonRect(const QRectF& layout, int plan) {
    const bool tall = PlansTall();
    const float cardWidth = (float(layout.width()) - 512) / 2;
    const float x = float(layout.x()) + 34 + (plan == 1 ? cardWidth + 12 : 0);
    const float y = float(layout.y()) + 68 + (tall ? 121 : 114);
    return QRectF(x, y, cardWidth, tall ? 64 : 46);
}

// The rectangle's height alone picks the set of sizes: PlanButtonRect gives 46 or 64, and 50
// divides them. The name is measured first, since the circle, the name and the price are all
// placed from its height.
void DrawPlanCard(QPainter& g, const QRectF& rect, const Json& plan, bool lifetime, bool selected) {
    const bool tall = rect.height() > 50;
    const float p = tall ? 16 : 12;
    const float nameEm = tall ? 15 : 13;
    const float priceEm = tall ? 27 : 20;
    const float o = tall ? 11 : 7;
    const float s = tall ? 16 : 14;
    const float gap = tall ? 12 : 6;
    const float perSize = tall ? 14 : 12.5f;
    const float lift = tall ? 17 : 15;
    const float badgeEm = tall ? 10 : 9.5f;
    const float badgeHeight = tall ? 18 : 17;
    const float x = float(rect.x());
    const float y = float(rect.y());

    // The glow goes under the fill, so that only what spreads past the card's edge remains
    // visible.
    if (selected) DrawGlow(g, rect, 10, 0x7FF6C33A, 9);
    FillRoundRectGradient(g, rect, 10, {{0, 0xFF0D3A56}, {1, 0xFF041622}}, 1);
    if (selected) {
        FillRoundRectGradient(g, rect, 10, {{0, 0x99604A0E}, {0.8f, 0x00041622}, {1, 0x00041622}},
                              1);
        DrawGoldRing(g, rect, 10, 2);
    } else {
        StrokeRoundedRect(g, rect, 10, lifetime ? 0x99F6C33A : 0x607FE4FF, 2);
    }

    const QString name = JsonTextOr(
        plan.Get("name"), lifetime ? QStringLiteral("Lifetime") : QStringLiteral("Monthly"));
    // Called for the height it returns; the name itself is placed further down, once the circle's
    // right edge is known.
    const float nh = float(DrawDisplayText(g, name, nameEm, 0, 0, false, false, 0, 0).height());
    // Centred on the name's height: on a low card with a name 12 high, the top is y + 7 + 6 - 7 =
    // y + 6.
    const QRectF circle(x + p, y + o + nh / 2 - s / 2, s, s);
    {
        StateGuard guard(g);
        if (selected) {
            QLinearGradient grad(circle.x(), circle.y() - 1, circle.x(), circle.bottom() + 1);
            grad.setColorAt(0, ToQColor(0xFFFFF0A0));
            grad.setColorAt(1, ToQColor(0xFFB0740E));
            SetGoldBlend(grad);
            g.setBrush(grad);
            g.setPen(MakePen(0xFF7A4C06, 1.5f));
            g.drawEllipse(circle);
            QPen tick = MakePen(Palette.Umber, 2.2f);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            g.setPen(tick);
            g.setBrush(Qt::NoBrush);
            // The tick's points are given on a circle 15 wide and scaled by u; at s = 16 the first
            // one lands about 4.27 right and 8 down.
            const float u = s / 15;
            QPainterPath mark;
            mark.moveTo(circle.x() + 4 * u, circle.y() + 7.5 * u);
            mark.lineTo(circle.x() + 6.5 * u, circle.y() + 10 * u);
            mark.lineTo(circle.x() + 11 * u, circle.y() + 5 * u);
            g.drawPath(mark);
        } else {
            g.setBrush(ToQColor(0x99021018));
            g.setPen(MakePen(0xD8A9C8D6, 1.8f));
            g.drawEllipse(circle);
        }
    }
    PlaceDisplayText(g, name, nameEm, float(circle.right()) + 8, y + o, selected || lifetime);

    const QString price = JsonTextOr(plan.Get("price"),
                                     lifetime ? QStringLiteral("$69.99") : QStringLiteral("$6.99"));
    const QRectF pr = PlaceDisplayText(g, price, priceEm, x + p, y + o + nh + gap, true);
    const QString per =
        JsonTextOr(plan.Get("per"), lifetime ? QStringLiteral("once") : QStringLiteral("/ month"));
    const float perX = float(pr.right()) + 9;
    // Starts 9 after the measured price and gets the width left up to the card's padding, so a
    // longer price narrows this box instead of overlapping it.
    DrawTextInRect(g, per, *TrebuchetFont(perSize, false),
                   QRectF(perX, pr.bottom() - lift, x + float(rect.width()) - p - perX, 20),
                   selected ? Palette.Text : Palette.TextMuted, AlignNear, AlignNear, false);

    const QString badge = JsonTextOr(plan.Get("badge"), QString());
    if (!badge.isEmpty()) {
        const QRectF ink = DrawDisplayText(g, badge, badgeEm, 0, 0, true, false, 0, 0);
        const float pillWidth = float(ink.width()) + 22;
        // The pill straddles the card's top edge and is drawn after the border to cover it: at a
        // height of 18 it starts at y - 10, leaving 10 above the edge and 8 below.
        const QRectF pill(x + float(rect.width()) - pillWidth - 12, y - badgeHeight / 2 - 1,
                          pillWidth, badgeHeight);
        FillRoundRectGradient(g, pill, badgeHeight / 2,
                              {{0, 0xFFFFF0A0}, {0.55f, 0xFFF6C33A}, {1, 0xFFB0740E}}, 1);
        StrokeRoundedRect(g, pill, badgeHeight / 2, 0xFF7A4C06, 1);
        // Subtracting ink.y() removes the offset the letters have within their own box. With ink 8
        // high starting at 3 in a pill of 18, the text goes to 5 - 3 = 2, so the letters fill 5 to
        // 13.
        DrawDisplayText(g, badge, badgeEm, float(pill.x()),
                        float(pill.y() + (pill.height() - ink.height()) / 2 - ink.y()), true, true,
                        float(pill.width()), AlignCenter);
    }
}

// Runs only when the cache has no picture for HeroCardKey(), so anything that changes the look of
// this card has to be part of that key.
void DrawZenithHeroContent(QPainter& g, const QRectF& card) {
    const float x = float(card.x());
    const float y = float(card.y());
    const float w = float(card.width());
    DrawCardPanel(g, card, 14);
    DrawGoldBar(g, QRectF(x + 14, y + 14, w - 28, 42), 6, 9, 3);
    DrawDisplayText(g, QStringLiteral("Zenith"), 24, x + 32, y + 23, true, true, 0, AlignNear);
    DrawTextInRect(g, QStringLiteral("Member features"), *TrebuchetFont(14, false),
                   QRectF(x + 14, y + 14, w - 46, 42), Palette.Umber, AlignFar, AlignCenter, false);

    const float cx = x + 34;
    const float cy = y + 68;
    const float cw = w - 500;
    const bool buyable = ArePlansBuyable();
    const QString kicker = buyable ? JsonTextOr(Plans().Get("kicker"),
                                                QStringLiteral("Monthly or Lifetime membership"))
                                   : HeroText("kicker", QStringLiteral("Monthly membership"));
    DrawKicker(g, kicker, cx, cy, 0xFF6EE6C8);

    const QString title = HeroText("title", QStringLiteral("Tamblewick Zenith"));
    float measured = 0;
    DrawHeadline(g, title, 40, cx - 2, cy + 20, 100000, false, &measured);
    // The title is first measured at size 40 and shrunk only when too wide: 900 measured against
    // 756 gives floor(33.6) = 33. Rounding down keeps it within the column, and a measured width
    // of 0 never reaches the division.
    const float em = measured > cw ? std::floor(cw * 40 / measured) : 40;
    DrawHeadline(g, title, em, cx - 2, cy + 20, cw, true);

    DrawWrappedText(g, HeroText("line", QString()), *TrebuchetFont(17, false), cx, cy + 86, cw,
                    0xFFE2F4FF, 1);

    if (buyable) {
        const bool life = LifetimeSelected();
        const QRectF monthly = PlanButtonRect(card, 0);
        DrawPlanCard(g, monthly, Plans().Get("monthly"), false, !life);
        DrawPlanCard(g, PlanButtonRect(card, 1), Plans().Get("lifetime"), true, life);
        const bool tall = PlansTall();
        const QString fine =
            JsonTextOr(GetSelectedPlan(ZenithState.lifetimeChosen).Get("fine"), {});
        DrawTextInRect(g, fine, *TrebuchetFont(tall ? 13.5f : 12.5f, false),
                       QRectF(cx, monthly.bottom() + (tall ? 9 : 4), cw + 30, 18), Palette.Text,
                       AlignNear, AlignNear, false);
    } else {
        const QRectF price =
            PlaceDisplayText(g, HeroText("price", QStringLiteral("$6.99")), 36, cx, cy + 130, true);
        // Placed from the drawn price's rectangle, so a longer price text moves it right.
        DrawTextInRect(g, HeroText("per", QStringLiteral("a month \u00b7 cancel anytime")),
                       *TrebuchetFont(16, false),
                       QRectF(price.right() + 10, price.bottom() - 22, cw, 22), Palette.Text,
                       AlignNear, AlignNear, false);
    }
}

// Closed sales show a dimmed face without glow, shine, or any hover or press effect. Open sales
// draw from back to front: the pulsing glow, the face scaled by hover or press, the shine, and the
// focus outline.
void DrawBuyButton(QPainter& g, const QRectF& rect, float clock) {
    const QString label = BuyLabel();
    // The cached picture begins 4 left of and above the button, which is why both renders below
    // draw the face at (4, 4).
    const QRectF faceRect = rect.adjusted(-4, -4, 4, 10);  // (x - 4, y - 4, 472, 86)
    const std::string content = ContentCacheKey();
    if (!IsSalesOpen()) {
        // Neither hover nor the plan is in this key, because the closed label and face depend on
        // neither.
        DrawCachedRender(g, "buy-closed|" + content, faceRect, [&](QPainter& c, const QRectF&) {
            const QRectF r(4, 4, rect.width(), rect.height());
            DrawSlantedButton(c, r, label, true, 3);
            StateGuard guard(c);
            c.setPen(Qt::NoPen);
            c.setBrush(ToQColor(0x72061B36));
            c.drawPath(FacePath(r));
        });
        if (ZenithState.buyFocused) DrawFocusOutline(g, rect);
        return;
    }
    // Swings between 0.08 and 0.20 once per 1.6 of the clock: at 0.4 the sine is 1 and gives 0.20,
    // at 1.2 it is -1 and gives 0.08.
    const float pulse = (std::sin(clock * 6.2832f / 1.6f) * 0.5f + 0.5f) * 0.12f + 0.08f;
    {
        StateGuard guard(g);
        g.setBrush(Qt::NoBrush);
        const QPainterPath glow = OutlinePath(rect, 8, 5);
        const float widths[3] = {9, 6, 3};
        const float alphas[3] = {pulse / 3, 2 * pulse / 3, pulse};
        // The strokes get narrower and stronger on the same path, so they add up to a soft edge: a
        // pulse of 0.18 gives alphas 0.06, 0.12 and 0.18.
        for (int i = 0; i < 3; ++i) {
            g.setPen(MakeRoundJoinPen(MakeArgb(0xFF, 0xD2, 0x50, alphas[i]), widths[i]));
            g.drawPath(glow);
        }
    }
    // Holds the scale until the end of the function, so that it covers the face and the shine but
    // not the glow already drawn.
    StateGuard scaleGuard(g);
    // Press wins over hover, as the pointer is normally over the button while pressing it.
    const float scale = ZenithState.buyPressed ? 0.97f : ZenithState.buyHovered ? 1.04f : 1.0f;
    if (scale != 1.0f) {
        // Moving the centre to the origin and back makes the button grow evenly: at 1.04 a width
        // of 464 gains about 9.3 on each side.
        const QPointF c = rect.center();
        g.translate(c);
        g.scale(scale, scale);
        g.translate(-c);
    }
    // The plan changes the label and hover changes the face, so both are in the key. Press only
    // changes the scale and needs no picture of its own.
    std::string key = "buy|" + content;
    if (LifetimeSelected()) key += "|life";
    if (ZenithState.buyHovered) key += "|lit";
    const bool hovered = ZenithState.buyHovered;
    DrawCachedRender(g, key, faceRect, [&](QPainter& c, const QRectF&) {
        DrawSlantedButtonHover(c, QRectF(4, 4, rect.width(), rect.height()), label, hovered);
    });
    // The shine crosses during the first 0.9 of every 3 on the clock; for the rest s is 1 or more
    // and nothing is drawn.
    const float s = std::fmod(clock, 3.0f) / 0.9f;
    if (s < 1) {
        StateGuard guard(g);
        g.setClipPath(FacePath(rect), Qt::IntersectClip);
        // Carries the band's middle from 70 left of the button to 70 right of it, so it starts and
        // ends outside the face; at s = 0.5 it is at 302 - 70 = 232, the centre of 464.
        g.translate(s * (rect.width() + 140) + rect.x() - 70, rect.y());
        g.shear(-0.4, 0);
        const QBrush band =
            LinearGradientBrush(QRectF(-36, 0, 72, rect.height()), GradientDirection::LeftToRight,
                                {{0, 0x00FFFFFF}, {0.5f, 0xA5FFFFF5}, {1, 0x00FFFFFF}});
        g.fillRect(QRectF(-35, 0, 70, rect.height()), band);
    }
    if (ZenithState.buyFocused) {
        // The restore pops the state saved by scaleGuard, and the save puts one back for the
        // guard's destructor to pop.
        g.restore();  // the focus outline is drawn unscaled
        g.save();
        DrawFocusOutline(g, rect);
    }
}

namespace {

std::string HeroCardKey() {
    std::string key = "zenith-hero|" + ContentCacheKey();
    if (LifetimeSelected()) key += "|life";
    return key;
}

// The picture is 14 larger than the layout on every side, to keep what the card draws past its
// edge.
QRectF HeroCardRect() {
    const QRectF layout = LayoutRect();
    return layout.adjusted(-14, -14, 14, 14);
}

}  // namespace

void PrepareZenithHeroPictures(const QPainter& g) { PrepareVideoPictures(g, LayoutRect()); }

// Must ask with the same key and rectangle that the Card part draws with, or a kept picture would
// not be found.
bool ZenithHeroCardKept(const QPainter& g) {
    return HasCachedRender(g, HeroCardKey(), HeroCardRect());
}

// The card is drawn whatever the clip is; the videos and the button are skipped when a clip misses
// their area. A null clip draws the part in full.
void PaintZenithHeroPart(QPainter& g, HeroPart part, const QRectF* clip) {
    const QRectF layout = LayoutRect();
    const float X = float(layout.x());
    const float Y = float(layout.y());
    const float W = float(layout.width());
    switch (part) {
        case HeroPart::Card: {
            const QRectF cacheRect = HeroCardRect();
            DrawCachedRender(g, HeroCardKey(), cacheRect, [&](QPainter& c, const QRectF&) {
                // Shifts page coordinates to the picture's origin: with the cache rectangle at
                // (-2, 58), the layout corner (12, 72) lands at (14, 14).
                c.translate(-cacheRect.x(), -cacheRect.y());
                DrawZenithHeroContent(c, layout);
            });
            return;
        }
        case HeroPart::Videos: {
            const QRectF videoArea(X + W - 442, Y + 58, 432, VideoCount() >= 2 ? 357 : 257);
            if (!clip || clip->intersects(videoArea)) DrawVideosCard(g, layout);
            return;
        }
        case HeroPart::BuyButton: {
            const QRectF button = BuyButtonRect();
            // Leaves 16 around the button for the glow and the hover growth. ZenithAnimationRect
            // asks for the same strip, so the two sizes belong together.
            const QRectF strip(X + 16, button.y() - 16, 496, 104);
            if (!clip || clip->intersects(strip)) DrawBuyButton(g, button, AnimationClock());
            return;
        }
    }
}

float PaintZenithHero(QPainter& g, const QRectF* clip) {
    // The card comes first because the other two parts are drawn on top of it.
    for (HeroPart part : {HeroPart::Card, HeroPart::Videos, HeroPart::BuyButton})
        PaintZenithHeroPart(g, part, clip);
    return float(LayoutRect().height());
}

}  // namespace lodestar
