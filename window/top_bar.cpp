/*
 * Paints the window's fixed top bar and registers what can be clicked and hovered on it.
 * PaintTopBar first has LayOutTopBar turn the current page and user name into rectangles, then
 * draws the bar's face through a render cache, and last adds click regions and hover widgets over
 * the same rectangles. Drawing and hit testing share that one layout, so a part that moves there
 * moves in both. The face must not depend on the pointer, because it is redrawn only when the key
 * from TopBarKey changes; hover art comes from the widgets' own painters.
 */
#include "window/top_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <string>
#include <vector>

#include "window/content/content.h"
#include "window/content/format_core.h"
#include "window/dropdown.h"
#include "window/frame_drawing.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

struct TabRow {
    PageId page;
    const char* label;
    // A row with false gets no tab and takes up no width, so when that page is current no tab is
    // lit.
    bool shown;
};

// Mods, DLC and Battle pass are reached from links inside pages; they have no tab.
constexpr TabRow kTabs[] = {
    {PageId::Home, "Home", true},
    {PageId::Mods, "Mods", false},
    {PageId::Zenith, "Zenith Shop", true},
    {PageId::Dlc, "DLC", false},
    {PageId::BattlePass, "Battle pass", false},
    {PageId::Economy, "Economy", true},
};

// One open overlay, perk, checkout or dropdown is enough. PaintTopBar then leaves out the hover
// widgets but still registers the click regions.
bool OverlayUp() {
    return !ItemOverlayId.empty() || !ZenithState.selectedPerkKey.empty() || CheckoutStatus.open ||
           !OpenDropdownKey.empty();
}

// rect is the widget's own area, while paintRect is larger, by 12 units on each side in the calls
// below, to leave room for a glow around it. scrollsWithPage is false because the bar stays put
// while the page moves.
void AddTopBarWidget(const std::string& key, const QRectF& rect, const QRectF& paintRect,
                     HoverPainter painter) {
    HotWidget w;
    w.key = key;
    w.rect = rect;
    w.paintRect = paintRect;
    w.scrollsWithPage = false;
    w.painter = std::move(painter);
    AddHotWidget(std::move(w));
}

// h is the hover strength, clamped after scaling so that the alpha stays within a byte. At h = 1
// the glow gets alpha 178 (0.7 * 255) and the white veil 25 (0.1 * 255). While pressed, a dark
// veil of fixed strength replaces the white one, whatever h is.
void DrawCalendarHover(QPainter& g, const QRectF& K, float h, bool pressed) {
    if (h > 0.003f) {
        const auto alpha = std::uint8_t(std::clamp(h * 0.7f, 0.0f, 1.0f) * 255);
        DrawGlow(g, K, 20, WithAlpha(0x3DE9FF, alpha), 10);
    }
    QPainterPath circle;
    circle.addEllipse(K);
    const Argb fill =
        pressed ? 0x28000000
                : WithAlpha(0xFFFFFF, std::uint8_t(std::clamp(h * 0.1f, 0.0f, 1.0f) * 255));
    g.fillPath(circle, ToQColor(fill));
}

}  // namespace

// The focal point lies up and to the left of the centre, which makes the disc look like a lit
// ball: for the bar's 32-unit badge at (1073, 14) it is (1084.2, 23.6) against a centre of (1089,
// 30). Defined outside the unnamed namespaces, so it has external linkage.
void DrawAvatarBadge(QPainter& g, const QRectF& rect, const QString& letter, float emSize) {
    QPainterPath p;
    p.addEllipse(rect);
    const QPointF focal(rect.x() + 0.35 * rect.width(), rect.y() + 0.3 * rect.height());
    g.fillPath(
        p, PathGradientBrush(rect.center(), float(rect.width() / 2), float(rect.height() / 2),
                             focal, {{0.0f, 0xFF3B9713}, {0.4f, 0xFF86E83F}, {1.0f, 0xFFE6FFD1}}));
    g.strokePath(p, MakePen(0x4CFFFFFF, 1.5f));
    DrawStringInRect(g, letter, *ArialBlackFont(emSize), rect, Palette.Navy, kCentredLine);
}

namespace {

// Where the bar's parts lie for the current page and account.
struct TopBarLayout {
    PageId current = PageId::Home;
    // Borrowed from LogoImage, not owned. Null when there is no usable image; logoRect then stays
    // empty and both the drawing and the home click region are skipped.
    const QImage* logo = nullptr;
    QRectF logoRect;
    struct Tab {
        PageId page;
        QString label;
        QRectF rect;
    };
    std::vector<Tab> tabs;
    bool signedIn = false;
    QString userName;
    QRectF account;   // the sign-in / log-out button
    QRectF calendar;  // the round calendar button
};

TopBarLayout LayOutTopBar(const LauncherViewState& view) {
    TopBarLayout l;
    l.current = CurrentPage();
    float x = 14;
    if (const QImage* logo = LogoImage(); logo && !logo->isNull()) {
        const int h = logo->height() <= 1 ? 1 : logo->height();
        // Scales the logo to 50 units high and keeps its proportions. A 200 x 100 image becomes
        // 100 wide, so the tabs start at x = 128, 14 units past its right edge; without a logo
        // they start at 14.
        const float lw = float(logo->width()) * 50.0f / float(h);
        l.logo = logo;
        l.logoRect = QRectF(14, 5, lw, 50);
        x = lw + 28;
    }
    const QFont& tabFont = *TrebuchetFont(12.5f, true);
    for (const TabRow& tab : kTabs) {
        if (!tab.shown) continue;
        // Upper-cased before measuring, because capitals are wider and this same string is what
        // gets drawn. The 26 added to the width leaves 13 units on each side of the label, and
        // tabs stand 6 apart.
        const QString label = UpperCaseUnits(QString::fromUtf8(tab.label));
        const float m = MeasureTextWidth(label, tabFont) + 26;
        l.tabs.push_back({tab.page, label, QRectF(x, 16, m, 28)});
        x += m + 6;
    }
    l.userName = view.userName;
    l.signedIn = !view.userName.isEmpty();
    // The button's width follows its caption, "Log out" or "Sign in", so the state chosen here has
    // to match the one DrawTopBarFace uses for the text.
    l.account = QRectF(1112, 31, l.signedIn ? 54 : 50, 15);
    l.calendar = QRectF(1018, 10, 40, 40);
    return l;
}

// Everything the bar shows; none of it changes with the pointer (the hover art is drawn by the
// bar's hot widgets).
void DrawTopBarFace(QPainter& g, const TopBarLayout& l) {
    FillRoundRectGradient(g, QRectF(0, 0, 1280, 60), 0, {{0.0f, 0xF9031026}, {1.0f, 0xF2051A38}},
                          1);
    DrawHRule(g, 0, 59, 1280, 0x663DE9FF);
    if (l.logo) {
        // A local copy of the pointer, since a lambda cannot capture a member of l by name. The
        // scaled logo has its own cache entry, so it can be reused when the face is redrawn for
        // another page or user.
        const QImage* logo = l.logo;
        const QImage* render =
            GetCachedRender(g, "logo", l.logoRect, [logo](QPainter& p, const QRectF& r) {
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(r, *logo);
            });
        DrawImagePixelAligned(g, render, l.logoRect.topLeft());
    }

    // Must stay the same font as in LayOutTopBar, or the labels no longer fit the widths measured
    // there.
    const QFont& tabFont = *TrebuchetFont(12.5f, true);
    for (const TopBarLayout::Tab& tab : l.tabs) {
        const QRectF& R = tab.rect;
        const bool isCurrent = l.current == tab.page;
        Argb textColour;
        // The Zenith tab is gold in both states, so it is tested before the general current-tab
        // case; the other tabs use the cyan scheme.
        if (tab.page == PageId::Zenith) {
            if (isCurrent) {
                DrawGlow(g, R, 8, 0x99FFD65C, 10);
                DrawGoldBar(g, R, 8, 4, 5);
                textColour = Palette.Umber;
            } else {
                FillRoundRectBordered(g, R, 8, 0xD8281C04, 0xCCFFD54A, 1.5f);
                textColour = GoldLight;
            }
        } else if (isCurrent) {
            DrawGlow(g, R, 8, 0x993DE9FF, 10);
            FillRoundRect(g, R, 8, 0xFFA9E6FB);
            DrawScanlineFill(g, R, 8, 0xFFCDF5FF);
            StrokeRoundedRect(g, R, 8, Palette.Accent, 1.5f);
            textColour = Palette.Navy;
        } else {
            FillRoundRectBordered(g, R, 8, 0xE506224A, 0x7F3DE9FF, 1.5f);
            textColour = Palette.AccentLight;
        }
        DrawTextInRect(g, tab.label, tabFont, R, textColour, AlignCenter, AlignCenter, false);
    }

    const QRectF capsule(1068, 9, 200, 42);
    FillRoundRect(g, capsule, 21, 0xD803122A);
    StrokeRoundedRect(g, capsule, 21, 0x7F3DE9FF, 1.5f);
    // at(0) needs a non-empty name, which signedIn guarantees because it is derived from the name.
    const QString letter = l.signedIn ? QString(l.userName.at(0)).toUpper() : QStringLiteral("?");
    DrawAvatarBadge(g, QRectF(1073, 14, 32, 32), letter, 12);
    if (l.signedIn) {
        DrawStringInRect(g, QStringLiteral("Signed in as ") + l.userName,
                         *TrebuchetFont(12.5f, true), QRectF(1112, 13, 150, 18), Palette.Text,
                         kNearLine);
    } else {
        DrawStringInRect(g, QStringLiteral("Not signed in"), *TrebuchetFont(13, true),
                         QRectF(1112, 13, 150, 18), Palette.Text, kNearLine);
    }
    const QRectF& B = l.account;
    FillRoundRect(g, B, 7.5f, 0xE506224A);
    StrokeRoundedRect(g, B, 7.5f, 0x993DE9FF, 1);
    DrawStringInRect(g, l.signedIn ? QStringLiteral("Log out") : QStringLiteral("Sign in"),
                     *TrebuchetFont(10.5f, true), B, Palette.AccentLight, kCentredLine);
    if (!l.signedIn) {
        // Starts 6 units after the button; with the signed-out width of 50 that is x = 1168, and
        // the text box ends at 1258, inside the capsule's right edge at 1268.
        DrawStringInRect(g, QStringLiteral("or play once"), *TrebuchetFont(11.5f, false),
                         QRectF(1112 + B.width() + 6, 30, 90, 16), Palette.TextMuted, kNearLine);
    }

    const QRectF& K = l.calendar;
    // The calendar page has no tab, so this button itself shows that the page is current.
    const bool onCalendar = l.current == PageId::Calendar;
    if (onCalendar) DrawGlow(g, K, 20, 0x993DE9FF, 10);
    QPainterPath circle;
    circle.addEllipse(K);
    g.fillPath(circle, ToQColor(0xD803122A));
    g.strokePath(circle, MakePen(onCalendar ? Palette.Accent : 0x7F3DE9FF, 1.5f));
    DrawCalendarDayGlyph(g, 1025, 16, 0.65f, onCalendar);
}

// The bar's face is rendered once per page, account and day. The calendar button's glow runs a
// little past the bar's bottom edge, so the render does too.
std::string TopBarKey(const TopBarLayout& l) {
    return "top-bar|" + std::to_string(static_cast<int>(l.current)) + "|" +
           std::to_string(TodayDayNumber()) + "|" + (l.logo ? "logo" : "") + "|" +
           l.userName.toStdString();
}

const QRectF kTopBarRender(0, 0, 1280, 64);

}  // namespace

void PaintTopBar(QPainter& g, const LauncherViewState& view) {
    const TopBarLayout l = LayOutTopBar(view);
    DrawCachedRender(g, TopBarKey(l), kTopBarRender,
                     [&l](QPainter& c, const QRectF&) { DrawTopBarFace(c, l); });

    const bool hover = !OverlayUp();
    if (l.logo) {
        // Spans the bar's full height, 0 to 60, so clicks just above or below the 50-unit logo
        // count too.
        AddLayerRegion(Layer::TopBar, QRectF(14, 0, l.logoRect.width(), 60),
                       [] { return SetPage(PageId::Home); });
    }
    for (const TopBarLayout::Tab& tab : l.tabs) {
        const QRectF R = tab.rect;
        const PageId page = tab.page;
        AddLayerRegion(Layer::TopBar, R, [page] { return SetPage(page); });
        if (hover) {
            const Argb glow = page == PageId::Zenith ? 0xA5FFD65C : 0xA53DE9FF;
            // The page number makes each key distinct, as a page occurs only once in kTabs. The
            // painter captures the rectangle and glow colour by value, because the layout is gone
            // once PaintTopBar returns.
            AddTopBarWidget("tab" + std::to_string(static_cast<int>(page)), R,
                            QRectF(R.x() - 12, 4, R.width() + 24, 52),
                            [R, glow](QPainter& p, float h, bool pressed) {
                                DrawHoverHighlight(p, R, 8, glow, h, pressed, 0.12f);
                            });
        }
    }
    // The handler remembers who was signed in when the button was drawn.
    const bool signedIn = l.signedIn;
    const QRectF B = l.account;
    AddLayerRegion(Layer::TopBar, B,
                   [signedIn] { return signedIn ? Action::SignOut : Action::SignIn; });
    if (hover) {
        AddTopBarWidget("profile", B, QRectF(1100, 19, B.width() + 24, 39),
                        [B](QPainter& p, float h, bool pressed) {
                            DrawHoverHighlight(p, B, 7.5f, 0xB23DE9FF, h, pressed, 0.14f);
                        });
    }
    const QRectF K = l.calendar;
    AddLayerRegion(Layer::TopBar, K, [] { return GoToCalendar(); });
    if (hover) {
        // The paint area is the button grown by 12 on each side, so it begins 2 units above the
        // bar and ends at y = 62.
        AddTopBarWidget(
            "calendar", K, QRectF(1006, -2, 64, 64),
            [K](QPainter& p, float h, bool pressed) { DrawCalendarHover(p, K, h, pressed); });
    }
}

}  // namespace lodestar
