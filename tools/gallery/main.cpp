// tw-gallery: paints every element of the drawing toolkit into one PNG, offscreen, so people can
// look at the toolkit without running the launcher.
//
//   tw-gallery [--out FILE.png] [--scale S] [--time SECONDS] [--crop X,Y,W,H]
//
// The sheet is 1280 logical units wide; --scale renders it at another device scale (1.5 gives a
// 1920-pixel-wide image), --time picks the animation time of the animated effects and --crop
// keeps only a part of the sheet (logical units), for a close look.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/program_resources.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

using namespace lodestar;

namespace {

// Both values are logical units. main multiplies them by the device scale to size the image, so
// 1.5 gives 1920 by 3750 pixels. PaintSheet's fixed steps put the artwork section at 2054 plus the
// height of the stat tiles, and that section is 200 tall. The sheet therefore holds tiles up to
// 246 high before its lower edge cuts something off.
constexpr float kWidth = 1280;
constexpr float kHeight = 2500;

// A small coin icon standing in for the icon pack.
QImage MakeCoinIcon() {
    // The circle starts 4 pixels in and its stroke is 3 wide, so half of the stroke reaches
    // outward to 2.5 pixels from the edge and the rim is not clipped.
    QImage icon = NewBackBuffer(64, 64);
    QPainter p(&icon);
    SetRenderQuality(p);
    QPainterPath circle;
    circle.addEllipse(QRectF(4, 4, 56, 56));
    p.fillPath(circle, PathGradientBrush(QPointF(32, 32), 28, 28, QPointF(24, 22),
                                         {{0, 0xFFB98300}, {0.55f, 0xFFFFD23A}, {1, 0xFFFFF7C2}}));
    p.strokePath(circle, MakePen(0xFF7A4C06, 3));
    DrawStar(p, 32, 32, 16, 0xFFFFFCE6);
    return icon;
}

// The rule runs from 24 to 1256, which keeps the 24 unit margin on both sides. y is taken by value
// and not moved on, so the caller adds its own gap of 30 to 40 units before it draws the section's
// content.
void SectionTitle(QPainter& p, float y, const QString& title) {
    DrawKicker(p, title, 24, y, Palette.Gold);
    DrawHRule(p, 24, y + 20, kWidth - 48, Palette.Divider);
}

// Layout is a running y: each section draws relative to it and then adds its own height, so a
// change to one step shifts what is below. Coordinates are logical because main has already scaled
// the painter. main must also have loaded the display font and installed the icon hooks, since the
// portraits and reward chips name their pictures by reference.
void PaintSheet(QPainter& p, float time, const QImage& artwork) {
    // Backdrop.
    p.fillRect(QRectF(0, 0, kWidth, kHeight),
               LinearGradientBrush(QRectF(0, 0, kWidth, kHeight), GradientDirection::TopToBottom,
                                   {{0, 0xFF0E427C}, {0.05f, 0xFF06203F}, {1, 0xFF020B18}}));

    float y = 16;
    PlaceDisplayText(p, "Tamblewick toolkit", 40, 24, y, false);
    PlaceDisplayText(p, "gallery", 40, 560, y, true);
    y += 64;

    // Palette.
    SectionTitle(p, y, "Palette");
    y += 30;
    // The labels are paired with PaletteEntry by position alone, so a reordered palette needs the
    // same change here or the swatches carry the wrong names.
    const char* names[16] = {"Accent",  "AccentLight", "Sky",       "Green",     "Gold", "Orange",
                             "Purple",  "Pink",        "Text",      "TextMuted", "Navy", "Red",
                             "Divider", "AccentFaint", "PanelDark", "Umber"};
    // Indexes 0 to 15 are palette entries; 16 and 17 are the two extra golds, which have no index
    // of their own. Nine swatches fit in a row: i = 10 gives column 1 and row 1, so x is 162 and
    // yy is y + 58.
    for (int i = 0; i < 18; ++i) {
        const float x = 24 + float(i % 9) * 138, yy = y + float(i / 9) * 58;
        const Argb c = i < 16 ? PaletteEntry(i) : (i == 16 ? GoldLight : GoldDeep);
        const QString n =
            i < 16 ? QString::fromLatin1(names[i])
                   : (i == 16 ? QStringLiteral("GoldLight") : QStringLiteral("GoldDeep"));
        FillRoundRectBordered(p, QRectF(x, yy, 40, 40), 8, c, 0x663DE9FF, 1);
        DrawTextInRect(p, n, *TrebuchetFont(12, true), QRectF(x + 46, yy + 2, 90, 18), Palette.Text,
                       0, 0, false);
        // The hex conversion drops leading zeros, so the text is padded to eight digits. Without
        // that, a colour such as 0x05FFFFFF would read as seven digits and its alpha would be
        // misread.
        DrawTextInRect(p, QString::number(c, 16).toUpper().rightJustified(8, u'0'),
                       *GetFont("Consolas", 11.5f, 0), QRectF(x + 46, yy + 20, 90, 18),
                       Palette.TextMuted, 0, 0, false);
    }
    y += 126;

    // Text.
    SectionTitle(p, y, "Fonts and text");
    y += 32;
    const char* families[] = {"Trebuchet MS", "Arial Black", "Consolas", "Segoe UI"};
    float fx = 24;
    for (const char* f : families) {
        const QFont& font = *GetFont(f, 15.5f, 0);
        DrawStringAt(p, QString::fromLatin1(f) + " 15.5", font, QPointF(fx, y), Palette.Text);
        // The step is the measured width of the same string in the same font plus a gap of 24,
        // because each family has its own widths. The bold sample after the loop starts at the fx
        // left over here.
        fx += MeasureTextWidth(QString::fromLatin1(f) + " 15.5", font) + 24;
    }
    DrawStringAt(p, "Trebuchet MS 15.5 bold", *TrebuchetFont(15.5f, true), QPointF(fx, y),
                 Palette.AccentLight);
    y += 30;
    const QString body =
        "The lodestar points the way across the Tamblewick isles. Wrapped text keeps to its column "
        "and a line limit ends the last line at a word with an ellipsis, however long the story "
        "runs.";
    // The tinted plates start 4 units left of and above the text and are 8 wider than the 320 unit
    // column, so a line that leaves its column shows at once.
    FillRoundRect(p, QRectF(20, y - 4, 328, 80), 6, 0x33000000);
    DrawWrappedText(p, body, *TrebuchetFont(13, false), 24, y, 320, Palette.TextMuted, 3);
    FillRoundRect(p, QRectF(360, y - 4, 328, 80), 6, 0x33000000);
    DrawTextInRect(p, "Centred in its box, cut with an ellipsis when too long to fit",
                   *TrebuchetFont(13, true), QRectF(364, y, 320, 72), Palette.Text, 1, 1, false);
    FillRoundRect(p, QRectF(700, y - 4, 328, 80), 6, 0x33000000);
    DrawTextInRect(p, "Far aligned and wrapped: two lines of text end at the right edge",
                   *TrebuchetFont(13, false), QRectF(704, y, 320, 72), Palette.Text, 2, 2, true);
    DrawKicker(p, "Kicker text", 1044, y, Palette.Gold);
    DrawKickerSmall(p, "small kicker", 1044, y + 22, Palette.AccentLight);
    DrawSpacedCaps(p, "spaced caps", *TrebuchetFont(14, true), 1044, y + 44, Palette.Green, 3);
    y += 96;

    // Display text.
    SectionTitle(p, y, "Display text");
    y += 30;
    PlaceDisplayText(p, "Headline text", 34, 24, y, false);
    PlaceDisplayText(p, "Gold lettering", 34, 380, y, true);
    DrawDisplayText(p, "Stamped", 34, 740, y, true, true, 0, 0);
    DrawDollarPrice(p, 1999, 34, 960, y - 4);
    DrawDollarPrice(p, -150, 34, 1110, y - 4);
    y += 52;
    // The size found for a width of 200 is handed to the draw call below, over a plate exactly 200
    // wide, so a wrong fit shows as text running past the plate.
    const float fitted = FitDisplayFontSize(p, "Fitted to two hundred units", 40, 200);
    FillRoundRect(p, QRectF(24, y, 200, 40), 4, 0x33000000);
    DrawDisplayText(p, "Fitted to two hundred units", fitted, 24, y + 4, false, true, 200, 1);
    DrawHeadline(p, "A headline that wraps inside its width", 24, 260, y, 420, true);
    y += 90;

    // Shapes.
    SectionTitle(p, y, "Shapes, fills and glows");
    y += 34;
    FillRoundRect(p, QRectF(24, y, 120, 70), 14, Palette.PanelDark);
    StrokeRoundedRect(p, QRectF(24, y, 120, 70), 14, Palette.Accent, 2);
    FillRoundRectBordered(p, QRectF(164, y, 120, 70), 0, 0xFF0D3460, Palette.Gold, 3);
    FillRoundRectGradient(p, QRectF(304, y, 120, 70), 10,
                          {{0, Palette.Purple}, {0.5f, Palette.Pink}, {1, Palette.Orange}}, 1);
    FillRoundRectTwoStop(p, QRectF(444, y, 120, 70), 35, {{0, Palette.Gold}, {1, Palette.Orange}});
    FillRoundRectRadialGlow(p, QRectF(584, y, 160, 70), 12, 664, y + 40, 110, 55,
                            {{0, 0xFF1E76BE}, {0.55f, 0xFF09386C}, {1, 0xFF041C3A}});
    // The glow goes down first and the solid box covers its middle. In the other order the glow
    // would lie over the face of the box.
    DrawGlow(p, QRectF(774, y + 10, 100, 50), 12, 0xFF3DE9FF, 12);
    FillRoundRect(p, QRectF(774, y + 10, 100, 50), 12, 0xFF06203F);
    DrawHoverHighlight(p, QRectF(904, y + 10, 110, 50), 25, 0xCC7EE000, 1, false, 0.1f);
    DrawHoverHighlight(p, QRectF(1044, y + 10, 110, 50), 25, 0xCC7EE000, 0, true, 0.1f);
    QPainterPath corners;
    AddRoundedRectPath(corners, QRectF(1180, y, 76, 70), 20, 0, 20, 0);
    p.fillPath(corners, QBrush(ToQColor(Palette.Sky)));
    y += 96;

    // Effects.
    SectionTitle(p, y, "Effects");
    y += 34;
    DrawScanlineFill(p, QRectF(24, y, 120, 60), 10, 0x663DE9FF);
    FillRoundRect(p, QRectF(164, y + 14, 300, 32), 6, 0xFF06203F);
    // The filled part is 210 of the trough's 300 units, which is 70 percent and matches the 70
    // given to the stripes. Change the two together.
    FillRoundRectGradient(p, QRectF(164, y + 14, 210, 32), 6, {{0, 0xFF86E83F}, {1, 0xFF3F9A12}},
                          0);
    DrawProgressStripes(p, QRectF(164, y + 14, 300, 32), 70, time);
    // The stripes above and this spinner are the two calls that receive the animation time, so the
    // rest of the sheet stays the same when --time changes.
    DrawSpinner(p, QRectF(490, y, 60, 60), time);
    DrawStar(p, 600, y + 30, 22, GoldLight);
    FillRoundRect(p, QRectF(640, y, 180, 60), 8, 0xFF06203F);
    DrawSparkles(p, QRectF(640, y, 180, 60), 9, 3, 9);
    DrawGoldBar(p, QRectF(840, y + 14, 200, 32), 6, 9, 3);
    FillRoundRect(p, QRectF(1060, y, 190, 60), 10, 0xFF06203F);
    DrawGoldRing(p, QRectF(1060, y, 190, 60), 10, 2);
    y += 86;

    // Buttons.
    SectionTitle(p, y, "Buttons, toggles and check boxes");
    y += 34;
    float bx = 24;
    const char* styles[] = {"Blue", "Green", "Red", "Flat"};
    for (int size = 0; size < 3; ++size) {
        bx = 24;
        for (int style = 0; style < 4; ++style) {
            // The return value is used as the button's width, so labels of different lengths still
            // sit 16 units apart.
            bx +=
                DrawPillButton(p, bx, y, QString::fromLatin1(styles[style]), style, size, true, 0) +
                16;
        }
        // Disabled buttons continue the row of the enabled ones. The largest size has no room for
        // four more, so it starts at style 3, draws one, and the line after the loop adds a short
        // one in style 0.
        for (int style = size == 2 ? 3 : 0; style < 4; ++style) {
            bx += DrawPillButton(p, bx, y, "Disabled", style, size, false, 0) + 16;
        }
        if (size == 2) DrawPillButton(p, bx, y, "Off", 0, size, false, 0);
        // The row step follows the button height: 38 for size 0, 44 for size 1 and 66 for size 2.
        y += size == 2 ? 66 : (size == 1 ? 44 : 38);
    }
    DrawBannerButton(p, QRectF(24, y, 260, 70), 12, "Banner button", 22);
    DrawSlantedButton(p, QRectF(310, y + 4, 240, 62), "Join Zenith", false, 0);
    DrawSlantedButton(p, QRectF(580, y + 4, 240, 62), "Get the pass", true, 5);
    DrawSlantedButtonHover(p, QRectF(850, y + 4, 240, 62), "Hovered", true);
    DrawRoundArrowButton(p, QRectF(1120, y + 13, 44, 44), false);
    DrawRoundArrowButton(p, QRectF(1180, y + 13, 44, 44), true);
    y += 92;
    DrawToggleButton(p, QRectF(24, y, 110, 34), "On", true);
    DrawToggleButton(p, QRectF(150, y, 110, 34), "Off", false);
    // The four boxes go through each combination of the two flags.
    DrawCheckbox(p, QRectF(290, y + 8, 17, 17), true, true);
    DrawCheckbox(p, QRectF(320, y + 8, 17, 17), false, true);
    DrawCheckbox(p, QRectF(350, y + 8, 17, 17), true, false);
    DrawCheckbox(p, QRectF(380, y + 8, 17, 17), false, false);
    // The strip starts at 420 and is 836 wide, so it ends at 1256, level with the section rule.
    DrawTabStrip(p, 420, y - 9, 836,
                 {{"Overview", "Season 4"}, {"Rewards", "40 tiers"}, {"Challenges", "Weekly"}},
                 nullptr);
    y += 70;

    // Panels.
    SectionTitle(p, y, "Panels, cards, banners and icons");
    y += 40;
    DrawPagePanel(p, QRectF(24, y, 380, 170), 14, true);
    DrawCardHeadline(p, QRectF(24, y, 380, 170), "Page panel", "with glow", Palette.TextMuted);
    DrawWrappedText(p, "Sections of a page sit on this panel. Their texts wrap in its width.",
                    *TrebuchetFont(13, false), 42, y + 44, 340, Palette.Text, 0);
    DrawCardPanel(p, QRectF(440, y, 380, 170), 14);
    DrawCardHeadline(p, QRectF(440, y, 380, 170), "Card panel", "3 of 9 perks", Palette.Green);
    DrawZorinsAmount(p, 458, y + 48, 1234567, 22);
    DrawZorinsAmount(p, 458, y + 86, -2500, 16);
    // This reference ends in "#coin", so the hook set in main answers with the coin. The next one
    // ends in "#missing", gets a null pointer, and shows how a portrait looks without a picture.
    DrawPortrait(p, QRectF(860, y, 180, 170), 8, "gallery#coin", 96, "?");
    DrawPortrait(p, QRectF(1070, y, 180, 170), 8, "gallery#missing", 96, "No icon");
    y += 200;
    // The texts are placed from the returned rectangle, not from the one passed in, whose height
    // is 0. The banner height is the separate 300, and the step of 320 below leaves 20 units under
    // it.
    const QRectF hero = DrawHeroBanner(p, QRectF(24, y, 1232, 0), 300, &artwork, 0.82f);
    PlaceDisplayText(p, "Season of the Lodestar", 38, float(hero.x()) + 28, float(hero.y()) + 40,
                     true);
    DrawHeadline(p, "Hero banner", 30, float(hero.x()) + 28, float(hero.y()) + 100, 400, true);
    DrawWrappedText(p, "The launcher artwork on the right, shaded into the text side.",
                    *TrebuchetFont(14, false), float(hero.x()) + 28, float(hero.y()) + 150, 420,
                    Palette.TextMuted, 2);
    y += 320;

    // Chips.
    SectionTitle(p, y, "Chips, pills, tiles and amounts");
    y += 34;
    float cx = 24;
    cx += DrawChip(p, cx, y, "All items", true, Palette.Accent, false) + 8;
    cx += DrawChip(p, cx, y, "Rare", true, Palette.Green, false) + 8;
    cx += DrawChip(p, cx, y, "Cosmetics", false, Palette.Accent, false) + 8;
    cx += DrawChip(p, cx, y, "Muted", false, Palette.Accent, true) + 24;
    // Rarities run from 1 to 4, not from 0. cx keeps growing by the returned widths, so a longer
    // label pushes the rest of the row to the right.
    for (int r = 1; r <= 4; ++r) cx += DrawRarityPill(p, cx, y + 4, r) + 8;
    cx += 16;
    cx += DrawTagPill(p, cx, y + 2, "New", 0xFFFFF0A0, 0xFFF6C33A, 11) + 8;
    cx += DrawPill(p, cx, y + 4, "Updated", Palette.Green, Palette.Navy, 9.5f) + 16;
    DrawKindTag(p, cx, y + 2, "Expansion");
    y += 44;
    // The tiles' returned height alone moves y on after this row. The reward chips to the right,
    // from 680 to 1256, do not count towards it and have to fit beside the tiles.
    const float tiles = DrawStatTiles(p, 24, y,
                                      {{"1,234", "Players online", Palette.Green},
                                       {"$19.99", "Season pass", Palette.Gold},
                                       {"42", "Tiers", Palette.Text},
                                       {"7 days", "Left in season", Palette.Sky}},
                                      620);
    DrawRewardChipFlow(p, 680, y, 576,
                       {{"gallery#coin", 2500, "Zorins"},
                        {"", 1, "Lantern of the Deep"},
                        {"gallery#coin", 3, "Mossling treat"},
                        {"", 1, "Stonemark cape"},
                        {"gallery#coin", 12, "Spark shards"}},
                       4, true);
    y += tiles + 24;

    // Images and caches.
    SectionTitle(p, y, "Images and render caches");
    y += 34;
    {
        const QImage hover = QImage::fromData(ProgramResource("HOME_NAV_MYACCT_ON"));
        const QImage play = QImage::fromData(ProgramResource("HOME_PLAYNOW_ON"));
        // The card is laid out from r alone, so the same drawing serves two cached renders at
        // different places.
        auto card = [](QPainter& g, const QRectF& r) {
            DrawCardPanel(g, r, 14);
            DrawCardHeadline(g, r, "Cached glow", "", Palette.TextMuted);
            DrawGoldBar(g, QRectF(r.x() + 18, r.y() + 44, r.width() - 36, 14), 4, 7, 23);
        };
        // The card here is 220 by 96. The grey render below gets 248 by 124, which is 14 more on
        // each side, and shrinks it by 14 again, so both cards come out the same size.
        DrawCachedGlow(p, "gallery-card", QRectF(38, y + 14, 220, 96), card, 14);
        DrawCachedRender(
            p, "gallery-grey", QRectF(276, y, 248, 124),
            [&card](QPainter& g, const QRectF& r) { card(g, GrowRect(r, -14)); },
            ColorMatrix::Greyscale(0.55f));
        DrawStringAt(p, "Grey through a colour matrix", *TrebuchetFont(12, false),
                     QPointF(290, y + 130), Palette.TextMuted);
        for (int i = 0; i < 3; ++i) {
            // The opacity steps are 0.25, 0.625 and 1.
            const float alpha = 0.25f + 0.375f * float(i);
            DrawImageAlpha(p, &hover, QRectF(540, y + 14 + 36 * i, 266, 28), QRectF(0, 0, 266, 28),
                           alpha, 1.0f);
        }
        DrawImageAlpha(p, &hover, QRectF(830, y + 14, 266, 28), QRectF(0, 0, 266, 28), 1, 1.45f);
        DrawStringAt(p, "Brightness 1.45", *TrebuchetFont(12, false), QPointF(830, y + 46),
                     Palette.TextMuted);
        const QImage* cached = GetCachedRender(p, "gallery-play", QRectF(830, y + 70, 307, 62),
                                               DrawImageIntoRect(&play));
        DrawImagePixelAlignedAlpha(p, cached, QPointF(830, y + 70), 0.5f);
        DrawStringAt(p, "Pixel-aligned at half opacity", *TrebuchetFont(12, false),
                     QPointF(830, y + 134), Palette.TextMuted);
        RowCachePaintNumber = 1;
        for (int row = 0; row < 2; ++row) {
            const QRectF r(1145, y + 14 + 30 * row, 110, 26);
            // The rows differ in colour and text, so each needs its own key. r and row are locals
            // of the loop and are copied into the callback.
            DrawCachedRow(
                p, row % 2 ? "gallery-row|odd" : "gallery-row|even", r, [r, row](QPainter& g) {
                    FillRoundRect(g, r, 6, row % 2 ? 0x663DE9FF : 0x3386E83F);
                    DrawStringInRect(g, row % 2 ? "Cached row" : "Row cache",
                                     *TrebuchetFont(12, true), r, Palette.Text, kCentredLine);
                });
        }
    }
    y += 164;

    // Artwork.
    SectionTitle(p, y, "Artwork");
    y += 34;
    const QImage logo = QImage::fromData(ProgramResource("107"));
    const QImage icon = QImage::fromData(ProgramResource("ICON"));
    const QImage play = QImage::fromData(ProgramResource("HOME_PLAYNOW_ON"));
    p.drawImage(QRectF(24, y, 400, 200), artwork);
    if (!logo.isNull()) {
        // The logo is scaled to a height of 50 with its proportions kept: 400 by 100 pixels gives
        // a width of 200. The plate is 28 wider and 10 higher, which leaves 14 at the sides and 5
        // above and below.
        const float lw = float(logo.width()) * 50 / float(std::max(logo.height(), 2));
        p.fillRect(QRectF(444, y, lw + 28, 60), ToQColor(0xFF0E427C));
        DrawCachedRender(p, "logo", QRectF(458, y + 5, lw, 50), DrawImageIntoRect(&logo));
    }
    if (!icon.isNull()) p.drawImage(QRectF(444, y + 72, 128, 128), icon);
    if (!play.isNull()) p.drawImage(QRectF(590, y + 72, 307, 62), play);
    const char* nav[] = {"HOME_NAV_MYACCT_ON", "HOME_NAV_DETAILS_ON", "HOME_NAV_COMMUNITY_ON",
                         "HOME_NAV_SUPPORT_ON"};
    // Positions come from the index, so a picture that does not load leaves its row empty and the
    // others stay where they are.
    for (int i = 0; i < 4; ++i) {
        const QImage art = QImage::fromData(ProgramResource(QString::fromLatin1(nav[i])));
        if (!art.isNull()) p.drawImage(QRectF(920, y + 44 * i, 266, 28), art);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is created, so it has to be set before
    // that. A value chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString out = QStringLiteral("tw-gallery.png");
    double scale = 1.0;
    float time = 0.35f;
    QRectF crop;
    const QStringList args = QCoreApplication::arguments();
    // An option must be followed by its value. One given last fails the size test, falls through
    // to the usage text and ends with code 2. When an option is repeated, the later value wins.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--scale" && i + 1 < args.size()) {
            scale = args[++i].toDouble();
        } else if (args[i] == "--time" && i + 1 < args.size()) {
            time = args[++i].toFloat();
        } else if (args[i] == "--crop" && i + 1 < args.size()) {
            const QStringList v = args[++i].split(u',');
            if (v.size() == 4)
                crop = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
        } else {
            std::fprintf(stderr,
                         "usage: tw-gallery [--out FILE.png] [--scale S] [--time SECONDS] [--crop "
                         "X,Y,W,H]\n");
            return 2;
        }
    }
    if (scale < 0.25 || scale > 4) {
        std::fprintf(stderr, "tw-gallery: the scale must be between 0.25 and 4\n");
        return 2;
    }
    LoadDisplayFontFromResources();
    const QImage coin = MakeCoinIcon();
    // The hook hands out the address of coin, which is declared before the painting and lives
    // until main returns. The length test comes first because size() - 5 would wrap around for a
    // shorter reference and compare would throw.
    Hooks().getIconBitmap = [&coin](const std::string& ref) -> const QImage* {
        return ref.size() >= 5 && ref.compare(ref.size() - 5, 5, "#coin") == 0 ? &coin : nullptr;
    };
    // Keeps what follows the first '#', so "gallery#coin" becomes "coin". A reference without one
    // is returned whole.
    Hooks().iconNameFromRef = [](const std::string& ref) {
        const auto hash = ref.find('#');
        return hash == std::string::npos ? ref : ref.substr(hash + 1);
    };
    const QImage artwork = QImage::fromData(ProgramResource("101"));

    // Adding 0.5 rounds to the nearest pixel: at scale 0.777 the width is 994.56 and becomes 995,
    // not 994.
    QImage sheet = NewBackBuffer(int(kWidth * scale + 0.5), int(kHeight * scale + 0.5));
    {
        // The inner block ends the painter before the sheet is copied or saved.
        QPainter p(&sheet);
        SetRenderQuality(p);
        p.scale(scale, scale);
        PaintSheet(p, time, artwork);
    }
    // The caches are emptied here, while the application object still exists; it is destroyed when
    // main returns.
    ReleaseUiCaches();
    // The crop is in logical units and is converted to pixels: 24,80,200,100 at scale 1.5 cuts 300
    // by 150 pixels at 36,120. Without --crop, or with a width or height of zero or less, the
    // rectangle is empty and the whole sheet is kept.
    if (!crop.isEmpty()) {
        sheet = sheet.copy(
            QRectF(crop.x() * scale, crop.y() * scale, crop.width() * scale, crop.height() * scale)
                .toRect());
    }
    // The format is given explicitly, so the file is a PNG whatever its extension says.
    if (!sheet.save(out, "PNG")) {
        std::fprintf(stderr, "tw-gallery: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // The path goes to standard output and errors go to standard error, so a script can read the
    // result directly.
    std::printf("%s\n", qPrintable(out));
    return 0;
}
