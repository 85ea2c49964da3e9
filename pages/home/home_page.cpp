/*
 * Paints the Home page section by section and hooks it into the frame. PaintHomePage calls the
 * section painters in order; they draw the resting look, largely from cached pictures, and
 * register click regions and hot widgets whose painters add hover, press and animation on top. The
 * height returned by the play panel places the two panels below it and enters the page height. The
 * banner reads its slide indexes from the shared HomeCarousel state, and its live value tells one
 * animation step from the next. InstallHomePage puts the painter, the icon list and the carousel
 * counts into the frame's slots.
 */
#include "pages/home/home_page.h"

#include <QPainterPath>
#include <algorithm>

#include "pages/home/addons_panel.h"
#include "pages/home/home_drawing.h"
#include "pages/home/home_pages.h"
#include "pages/home/leader_carousel.h"
#include "pages/home/play_panel.h"
#include "pages/home/settings_panel.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/icon_images.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/home_art.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

constexpr int kBusy = 2;
// The banner's bottom plus 16: 74 + 927 * 117 / 310 = 423.868, and 16 more gives 439.868. Moving
// or resizing kBanner means changing this too.
constexpr float kPanelTop = 439.868f;
const QRectF kBanner(341, 74, 927, 927.0 * 117.0 / 310.0);
// Its bottom, 686 + 120 = 806, is repeated as a number in PaintHomePage's height.
const QRectF kRegionCard(12, 686, 313, 120);
// Lies inside the region card, 4 below the rule that DrawRegionToday draws at 686 + 64 = 750.
const QRectF kCarousel(26, 754, 285, 42);

// In kSiteLinks the name is only the middle part of the icon's name; in kGuideButtons it is the
// whole name.
struct SiteLink {
    const char* name;
    const char* path;
};
// "wiki" yields the icon "site_btn_home_wiki_off", the hover art "nav_wiki_on" and the widget key
// "nav-wiki". DrawSiteLinks counts to five on its own, so a change in length must be made there as
// well.
constexpr SiteLink kSiteLinks[] = {{"myacct", "/game/login"},
                                   {"details", "/play-tamblewick/"},
                                   {"wiki", "/wiki/"},
                                   {"community", "/download-tamblewick/"},
                                   {"support", "/tamblewick-help/"}};
constexpr const char* kBannerSlides[] = {"site_a1_nanos", "site_a1_slide2", "site_a1_slide3"};
constexpr SiteLink kGuideButtons[] = {{"site_btn_b3_whatis_sprites", "/play-tamblewick/"},
                                      {"site_btn_b3_guide_sprites", "/how-to-play-tamblewick/"},
                                      {"site_btn_b3_gamehelp_sprites", "/tamblewick-help/"}};

// The handler keeps the bare pointer, so path must outlive it, as the string literals in the
// tables do. The link itself is built at the click.
ClickHandler OpenSitePath(const char* path) {
    return [path] { return BuildSiteLink(QString::fromLatin1(path)); };
}

// Used for the resting row and for its hover overlay, so both signs fall on the same spot. For a
// row from x 36 to 302 the box runs from 268 to 288.
void DrawPlus(QPainter& g, const QRectF& R, Argb color) {
    DrawTextInRect(g, QStringLiteral("+"), *ArialBlackFont(13),
                   QRectF(R.x() + R.width() - 34, R.y() + 3, 20, 22), color, AlignCenter,
                   AlignCenter, false);
}

void DrawSidebar(QPainter& g) {
    const QImage* nav = GetIconBitmap("site_bg_nav_nonmember");
    if (!nav) return;
    DrawImagePartCached(g, "sidebar-top", nav, QRectF(12, 74, 313, 104), QRectF(0, 0, 313, 104));
    // The strip behind the links, stretched from four rows and rounded at the bottom.
    DrawCachedInPlace(g, "sidebar-links", QRectF(12, 164, 313, 252), [](QPainter& p) {
        StateGuard guard(p);
        QPainterPath clip;
        // The clip begins at 164, above the strip's top at 178, and both end at 416. Only the
        // bottom corners are therefore cut round, and the strip's square top meets the sidebar
        // picture, which ends at 178.
        AddRoundedRectPath(clip, QRectF(12, 164, 313, 252), 0, 0, 14, 14);
        p.setClipPath(clip, Qt::IntersectClip);
        DrawImagePart(p, GetIconBitmap("site_bg_nav_nonmember"), QRectF(12, 178, 313, 238),
                      QRectF(0, 300, 313, 4));
    });
}

void DrawSidePlay(QPainter& g) {
    const QImage* sprite = GetIconBitmap("site_btn_home_playnow_sprite");
    if (!sprite) return;
    const QRectF R(90, 94, 228, 46);
    DrawImagePartCached(g, "side-play", sprite, R, QRectF(0, 0, 307, 62));
    AddHitRegion(R, [] { return Action::Play; });
    HotWidget w;
    w.key = "side-play";
    w.rect = R;
    // The repaint area reaches 14 beyond the button, while the click region stays at R.
    w.paintRect = GrowRect(R, 14);
    w.painter = [](QPainter& p, float hover, bool pressed) {
        DrawHoverHighlight(p, QRectF(90, 96.2, 225.8, 41.6), 20.8f, 0xCC7EE000, hover, pressed,
                           0.08f);
    };
    AddHotWidget(std::move(w));
}

void DrawSiteLinks(QPainter& g) {
    for (int i = 0; i < 5; ++i) {
        const SiteLink& link = kSiteLinks[i];
        // Rows are 28 high and 44 apart: the last one ends at 182 + 176 + 28 = 386, within the
        // strip that ends at 416.
        const QRectF R(36, 182 + 44 * i, 266, 28);
        const std::string icon = std::string("site_btn_home_") + link.name + "_off";
        DrawIconCached(g, icon, R);
        DrawPlus(g, R, Palette.AccentLight);
        AddHitRegion(R, OpenSitePath(link.path));
        HotWidget w;
        w.key = std::string("nav-") + link.name;
        w.rect = R;
        w.paintRect = R;
        // The painter runs after this function has returned, so it captures copies of the
        // rectangle and names instead of references.
        w.painter = [R, icon, art = std::string("nav_") + link.name + "_on"](QPainter& p,
                                                                             float hover, bool) {
            DrawHoverPlusOverlay(p, R, art, icon, hover);
        };
        AddHotWidget(std::move(w));
    }
}

void DrawGuideBox(QPainter& g) {
    // Without the box's background the buttons are neither drawn nor made clickable.
    if (!DrawIconCached(g, "site_bg_home_newtoff2", QRectF(12, 430, 312, 242))) return;
    for (int j = 0; j < 3; ++j) {
        const SiteLink& button = kGuideButtons[j];
        const QRectF R(28, 504 + 52 * j, 200, 42.5);
        // At rest the button shows the sprite's rows 34 to 67, enlarged by 1.25 both ways: 160 x
        // 34 becomes 200 x 42.5.
        DrawImagePartCached(g, std::string(button.name) + "|rest", GetIconBitmap(button.name), R,
                            QRectF(0, 34, 160, 34));
        AddHitRegion(R, OpenSitePath(button.path));
        HotWidget w;
        w.key = button.name;
        w.rect = R;
        w.paintRect = R;
        w.painter = [R, name = button.name](QPainter& p, float hover, bool) {
            // The sprite's top 34 rows are the hover look, faded in over the resting picture by
            // using hover as the alpha.
            DrawImageAlpha(p, GetIconBitmap(name), R, QRectF(0, 0, 160, 34), hover, 1);
        };
        AddHotWidget(std::move(w));
    }
}

void DrawBanner(QPainter& g) {
    // Glow, the still first slide and the outline are one cached picture.
    constexpr float kMargin = 12;
    const QRectF grown = GrowRect(kBanner, kMargin);
    // This picture stays on the page underneath the widget. When there is only one slide,
    // DrawBannerSlideshow paints no slides and this is what remains visible.
    DrawCachedRender(g, "home-banner", grown, [](QPainter& p, const QRectF&) {
        const QRectF inner(kMargin, kMargin, kBanner.width(), kBanner.height());
        DrawGlow(p, inner, 4, 0x723DE9FF, 10);
        DrawIconPart("site_a1_nanos")(p, inner);
        StrokeRoundedRect(p, inner, 2, 0xCC3DE9FF, 2);
    });
    if (GetIconBitmap("site_a1_nanos")) {
        RecordWidget("Icon", kBanner, QStringLiteral("site_a1_nanos"));
    }
    AddHitRegion(kBanner, [] { return Action::Play; });
    HotWidget w;
    w.key = "banner";
    w.rect = kBanner;
    w.paintRect = GrowRect(kBanner, 2);
    // The function is handed over, not its result, so the value can be read again as the fade
    // advances.
    w.liveValue = BannerLiveValue;
    w.painter = [](QPainter& p, float hover, bool) { DrawBannerSlideshow(p, kBanner, hover); };
    AddHotWidget(std::move(w));
}

// The region card and its leader carousel; false when the Players document has no totals.
bool DrawRegionCard(QPainter& g) {
    const Json& totals = GetContentDoc(ContentDoc::Players).Get("totals");
    if (totals.kind == JsonKind::Null) return false;
    const QRectF cached = GrowRect(kRegionCard, 14);
    // The key covers what the card shows: the totals through the document's hash, the updated line
    // through the hash of its finished text. A change in either one gives a new picture.
    const std::string key = "ward|" + PlayersHashText() + "|" + HashText(RegionUpdatedLine()) +
                            "|" + std::to_string(int(kRegionCard.height()));
    // The picture includes a margin of 14 on each side for the glow; shrinking its rectangle by 14
    // gives the card's own 313 x 120 again.
    DrawCachedRender(g, key, cached, [](QPainter& p, const QRectF& rect) {
        DrawRegionToday(p, GrowRect(rect, -14));
    });
    // A card with totals but no leaders still takes up space on the page, hence true, but it gets
    // no click, hover or carousel.
    if (LeaderCards().empty()) return true;
    AddHitRegion(kRegionCard, OpenLeaderBoard);
    HotWidget ward;
    ward.key = kLeaderCardHoverKey;
    ward.rect = kRegionCard;
    ward.paintRect = cached;
    ward.painter = [](QPainter& p, float hover, bool pressed) {
        if (hover > 0.003f) {
            DrawGlow(p, kRegionCard, 14, MakeArgb(0x3D, 0xE9, 0xFF, hover * 0.5f), 10);
            StrokeRoundedRect(p, kRegionCard, 14, MakeArgb(0xA0, 0xF5, 0xFF, hover), 2);
        }
        if (pressed) FillRoundRect(p, kRegionCard, 14, 0x1E000000);
    };
    AddHotWidget(std::move(ward));
    // This widget has neither key nor rect, just an area to repaint. Hover and clicks belong to
    // the card around it.
    HotWidget carousel;
    carousel.paintRect = kCarousel;
    carousel.liveValue = LeaderLiveValue;
    carousel.painter = [](QPainter& p, float, bool) { DrawLeaderCarousel(p, kCarousel); };
    AddHotWidget(std::move(carousel));
    return true;
}

}  // namespace

// Asking for the leader cards can pin the content snapshot when none is pinned yet.
std::vector<std::string> HomePageIcons() {
    std::vector<std::string> icons{"site_bg_nav_nonmember", "site_btn_home_playnow_sprite",
                                   "site_bg_home_newtoff2", kPlayNowIcon};
    // The names must be put together just as DrawSiteLinks does it, or the list and the painted
    // icons drift apart.
    for (const SiteLink& link : kSiteLinks)
        icons.push_back(std::string("site_btn_home_") + link.name + "_off");
    for (const SiteLink& button : kGuideButtons) icons.emplace_back(button.name);
    for (const char* slide : kBannerSlides) icons.emplace_back(slide);
    // The carousel shows one leader card at a time, a card per board: a handful of portraits.
    for (const LeaderCard& card : LeaderCards()) icons.push_back(card.imageKey);
    return icons;
}

std::vector<std::string> HomeBannerSlides() {
    // The first slide is listed without a check, so the result is never empty; a missing later
    // slide is left out.
    std::vector<std::string> slides{kBannerSlides[0]};
    for (const char* name : {kBannerSlides[1], kBannerSlides[2]}) {
        if (GetIconBitmap(name)) slides.emplace_back(name);
    }
    return slides;
}

std::int64_t BannerLiveValue() {
    const HomeCarousels& c = HomeCarousel;
    const float progress = BannerFadeProgress();
    // Resting values start at 1000 and fading ones do not go past 120, so the two cannot be
    // confused: slide 2 at rest gives 1002, a half-done fade gives 60.
    if (progress >= 1) return std::int64_t(c.bannerIndex) + 1000;
    return std::int64_t(progress * 120);
}

const QImage* GetBannerImage(const std::vector<std::string>& slides, QPainter& g, const QRectF& B,
                             std::uint64_t index) {
    // This test also keeps the modulo below from dividing by zero.
    if (slides.empty()) return nullptr;
    const std::string& name = slides[std::size_t(index % slides.size())];
    // The key carries the slide's name rather than its index, so the picture stays right when the
    // list changes length.
    return GetCachedRender(g, "banner|" + name, B, DrawIconPart(name));
}

void DrawBannerSlideshow(QPainter& g, const QRectF& B, float hover) {
    const std::vector<std::string> slides = HomeBannerSlides();
    if (slides.size() >= 2) {
        const HomeCarousels& c = HomeCarousel;
        const float s = SmoothStep(BannerFadeProgress());
        {
            StateGuard guard(g);
            g.setClipRect(B, Qt::IntersectClip);
            // The outgoing slide is drawn at full strength and the incoming one over it at alpha
            // s, so the page behind does not show through during the fade. At s = 1 it would be
            // covered completely and is skipped.
            if (s < 1) {
                DrawImagePixelAligned(g, GetBannerImage(slides, g, B, c.previousBannerIndex),
                                      B.topLeft());
            }
            DrawImagePixelAlignedAlpha(g, GetBannerImage(slides, g, B, c.bannerIndex), B.topLeft(),
                                       s);
        }
        // Drawn again because the slides have covered the outline of the still picture, and after
        // the guard's scope so that the clip to B no longer applies.
        StrokeRoundedRect(g, B, 2, 0xCC3DE9FF, 2);
    }
    // At 0.003 even a full tint stays under one alpha step (0.003 * 255 = 0.77), so smaller values
    // draw nothing.
    if (hover > 0.003f) {
        FillRoundRect(g, B, 0, MakeArgb(0xFF, 0xFF, 0xFF, hover * 0.05f));
        StrokeRoundedRect(g, B, 2, MakeArgb(0xAA, 0xF5, 0xFF, hover), 2);
    }
}

void DrawHoverPlusOverlay(QPainter& g, const QRectF& R, const std::string& hoverArt,
                          const std::string& iconName, float hover) {
    if (hover <= 0.003f) return;
    const QRectF src(0, 0, 266, 28);
    if (const QImage* art = GetHomeArt(hoverArt)) {
        DrawImageAlpha(g, art, R, src, hover, 1);
    } else {
        DrawImageAlpha(g, GetIconBitmap(iconName), R, src, hover, 1.45f);
    }
    // The white sign fades in over the accent-coloured one of the resting row.
    DrawPlus(g, R, MakeArgb(0xFF, 0xFF, 0xFF, hover));
}

QString RegionUpdatedLine() {
    return FormatUpdatedLine(GetContentDoc(ContentDoc::Players).Get("generated").AsInteger(0));
}

void DrawRegionToday(QPainter& g, const QRectF& K) {
    DrawPagePanel(g, K, 14, true);
    // The card is narrow: the updated line ends in an ellipsis before it would run under the
    // title.
    const float titleWidth = DrawKicker(g, QStringLiteral("Ward Seven today"), float(K.x()) + 18,
                                        float(K.y()) + 14, Palette.Gold);
    // The note gets what the title leaves over: with K at x 14, 313 wide, and a title 120 wide, it
    // runs from 162 to 309.
    const float noteLeft = float(K.x()) + 18 + titleWidth + 10;
    DrawTextInRect(g, RegionUpdatedLine(), *TrebuchetFont(12, false),
                   QRectF(noteLeft, K.y() + 12, float(K.x() + K.width()) - 18 - noteLeft, 18),
                   Palette.TextMuted, AlignFar, AlignNear, false);
    const Json& totals = GetContentDoc(ContentDoc::Players).Get("totals");
    struct Total {
        const char* key;
        const char* singular;
        const char* plural;
    };
    static constexpr Total kTotals[] = {{"players", "player", "players"},
                                        {"guilds", "guild", "guilds"}};
    const QFont& numberFont = *ArialBlackFont(17);
    const QFont& nounFont = *TrebuchetFont(13, false);
    float x = float(K.x()) + 18;
    // x moves on by measured widths, so a long number pushes everything after it to the right: 4
    // between number and noun, 22 before the next pair.
    for (const Total& t : kTotals) {
        const std::int64_t v = totals.Get(t.key).AsInteger(0);
        const QString number = FormatThousands(v);
        DrawTextInRect(g, number, numberFont, QRectF(x, K.y() + 33, 140, 24), Palette.Gold,
                       AlignNear, AlignNear, false);
        x += MeasureTextWidth(number, numberFont) + 4;
        // Only exactly 1 takes the singular; 0 reads "0 players".
        const QString noun = QString::fromLatin1(v == 1 ? t.singular : t.plural);
        DrawTextInRect(g, noun, nounFont, QRectF(x, K.y() + 38, 120, 18), Palette.TextMuted,
                       AlignNear, AlignNear, false);
        x += MeasureTextWidth(noun, nounFont) + 22;
    }
    DrawHRule(g, float(K.x()) + 2, float(K.y()) + 64, float(K.width()) - 4, 0x2D3DE9FF);
}

float PaintHomePage(QPainter& g, const LauncherViewState& view) {
    DrawSidebar(g);
    DrawSidePlay(g);
    DrawSiteLinks(g);
    DrawGuideBox(g);
    DrawBanner(g);
    // The play panel has to be drawn before the two panels below, because their y depends on the
    // height it returns.
    const float P = DrawPlayPanel(g, view);
    const bool busy = view.state == kBusy;
    const float y = kPanelTop + P + 14;
    DrawSettingsPanel(g, QRectF(341, y, 556, 138.132), view, busy);
    DrawAddonsPanel(g, QRectF(911, y, 357, 138.132), view, busy);
    const bool card = DrawRegionCard(g);
    // The bottoms of three parts compete: the lower panels (439.868 + 14 + 138.132 = 592, plus P),
    // the region card (806) and the guide box (430 + 242 = 672). With P = 200 and a card the
    // result is 806 + 14 = 820.
    return std::max({592 + P, card ? 806.0f : 0.0f, 672.0f}) + 14;
}

void InstallHomePage() {
    // The static's initialiser runs once, so installing again does not register the release a
    // second time.
    static const bool released = [] {
        RegisterUiCacheRelease(UiCacheStage::PinnedContent, ReleaseLeaderCards);
        return true;
    }();
    (void)released;
    PagePainters().home = PaintHomePage;
    PagePainters().homeIcons = HomePageIcons;
    // The counts are passed as functions, so they follow later changes of the content or the icon
    // pack.
    Carousels() = CarouselFacts{[] { return LeaderCards().size(); },
                                [] { return HomeBannerSlides().size(); }, kLeaderCardHoverKey};
}

}  // namespace lodestar
