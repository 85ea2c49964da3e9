/*
 * Paints the game folder panel: a headline, a row with the install path and its buttons, and a
 * bottom row that depends on whether a job is busy and on view.state. Both rows are fitted to the
 * right edge, so texts are measured first and the path box and the hint get the space that
 * remains. Click regions and hover highlights are registered from the same rectangles as the
 * drawing. Clicks only return an Action; nothing in the view is changed here.
 */
#include "pages/home/settings_panel.h"

#include <QFontMetricsF>
#include <algorithm>
#include <string>
#include <vector>

#include "pages/home/home_drawing.h"
#include "window/hit_layers.h"
#include "window/painting_host.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// Values of view.state, the same numbers as in the play panel. Its busy value, 2, has no name
// here: DrawSettingsPanel is told about a running job by its busy argument.
constexpr int kNotInstalled = 0, kReady = 1, kNeedsRepair = 3;
constexpr Argb kButtonHover = 0xB23DE9FF;

// One list of these both reserves the width and draws the pills, so the two cannot disagree on
// which buttons exist.
struct FolderButton {
    QString label;
    Action action;
    std::string key;
};

// A small blue pill with its region and hover highlight; returns its width.
float DrawActionPill(QPainter& g, float x, float y, const QString& label, Action action,
                     const std::string& key) {
    // The region needs the width that drawing returns, so the pill comes first. Callers also use
    // that width to place the next item.
    const float w = DrawSmallPillCached(g, x, y, label, PillBlue, true);
    const QRectF rect(x, y, w, 24);
    AddHitRegion(rect, [action] { return action; });
    AddHoverHighlight(key, rect, kButtonHover);
    return w;
}

void DrawShortcutChoice(QPainter& g, float L, float y2, const LauncherViewState& view) {
    const QRectF box(L, y2 + 3, 17, 17);
    DrawCheckbox(g, box, view.createShortcut, true);
    const QString label = QStringLiteral("Put a shortcut on the desktop");
    const QFont& font = *TrebuchetFont(13, false);
    DrawTextInRect(g, label, font, QRectF(L + 25, y2 + 2, 260, 20), Palette.Text, AlignNear,
                   AlignNear, false);
    const float c = MeasureTextWidth(label, font);
    // The region spans the box, the label and 12 units beyond, so a click on the words toggles the
    // choice too. A label 190 wide gives a region of 227.
    const QRectF rect(L, y2, c + 25 + 12, 24);
    AddHitRegion(rect, [] { return Action::ToggleShortcut; });
    HotWidget w;
    w.key = "shortcut";
    w.rect = rect;
    // The box grown by 10 on each side, which leaves room for the glow of 6.
    w.paintRect = QRectF(L - 10, y2 - 7, 37, 37);
    w.painter = [box](QPainter& p, float hover, bool pressed) {
        // A press is drawn even when hover is still close to 0, so the box reacts at once.
        if (hover <= 0.003f && !pressed) return;
        DrawGlow(p, box, 4, MakeArgb(0x3D, 0xE9, 0xFF, hover * 0.7f), 6);
        StrokeRoundedRect(p, box, 4, MakeArgb(0xC8, 0xFA, 0xFF, hover), 1.5f);
        if (pressed) FillRoundRect(p, box, 4, 0x26FFFFFF);
    };
    AddHotWidget(std::move(w));
}

QString RendererChipText(const LauncherViewState& view) {
    return QStringLiteral("Renderer: ") + view.rendererName;
}

// The chip is right-aligned at E: with E at 880 and a text of 118 its left edge is 740. This is a
// function of its own because the hint beside the chip needs the edge before the chip is drawn.
float RendererChipLeft(float E, const LauncherViewState& view) {
    return E - MeasureTextWidth(RendererChipText(view), *TrebuchetFont(12, true)) - 22;
}

void DrawRendererChip(QPainter& g, float E, float y2, const LauncherViewState& view) {
    const QString text = RendererChipText(view);
    const QFont& font = *TrebuchetFont(12, true);
    const float left = RendererChipLeft(E, view);
    const QRectF chip(left, y2, E - left, 24);
    FillRoundRectBordered(g, chip, 12, 0xD8031834, Palette.Accent, 1.5f);
    DrawTextInRect(g, text, font, chip, Palette.AccentLight, AlignCenter, AlignCenter, false);
    AddHitRegion(chip, [] { return Action::CycleRenderer; });
    AddHoverHighlight("renderer", chip, kButtonHover);
}

}  // namespace

// Shortens a path in the middle so that its last folder stays readable, for instance "C:/Program
// Fi…/Tamblewick". Only "/" counts as a separator. A path that fits comes back unchanged.
QString ShortenFolderPath(const QString& path, const QFont& font, float width) {
    const QFontMetricsF fm(font, TextReferenceDevice());
    if (fm.horizontalAdvance(path) <= width) return path;
    const QString ellipsis(QChar(0x2026));
    // The last folder is what follows the last separator that is not at the very end.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/') --end;
    // For "D:/Games/Tam/" the trailing slash is skipped and cut is 8, so the tail is "/Tam/". A
    // path of nothing but slashes leaves end at 0; the test is needed because lastIndexOf takes -1
    // to mean the last character.
    const qsizetype cut = end > 0 ? path.lastIndexOf(u'/', end - 1) : -1;
    // Leaves out both a path without a separator (-1) and one whose only usable separator comes
    // first (0), where nothing precedes the tail that could be cut.
    if (cut > 0) {
        const QString tail = path.mid(cut);
        if (fm.horizontalAdvance(ellipsis + tail) <= width) {
            // The longest start that still fits before the ellipsis.
            qsizetype lo = 0, hi = cut;
            // A binary search in which lo is always a length that fits; 0 is known to fit from the
            // test above. mid rounds up so that lo = mid makes progress: with lo 3 and hi 4,
            // rounding down would give 3 again and never end.
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(path.left(mid) + ellipsis + tail) <= width) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            return path.left(lo) + ellipsis + tail;
        }
    }
    // Reached when there is no start to cut or the last folder alone is too wide; then the end of
    // the path is given up instead.
    return fm.elidedText(path, Qt::ElideRight, width);
}

void DrawSettingsPanel(QPainter& g, const QRectF& R, const LauncherViewState& view, bool busy) {
    const float L = float(R.x()) + 18;
    const float E = float(R.x() + R.width()) - 18;
    const float top = float(R.y());
    DrawPagePanelCached(g, R);
    // The compatibility notice takes the place of the disk size, as the headline has room for one
    // note. A size of 0 shows no note at all.
    if (view.dx9) {
        DrawCardHeadline(g, R, QStringLiteral("Your game"),
                         QStringLiteral("DirectX 9 compatibility mode"), Palette.Gold);
    } else {
        DrawCardHeadline(g, R, QStringLiteral("Your game"),
                         view.folderBytes != 0
                             ? FormatByteSize(view.folderBytes) + QStringLiteral(" on disk")
                             : QString(),
                         Palette.TextMuted);
    }

    // Stays empty while busy, so the folder cannot be changed during a job and the path box
    // reaches all the way to E.
    std::vector<FolderButton> buttons;
    if (!busy) {
        buttons.push_back({QStringLiteral("Change\u2026"), Action::ChangeFolder, "change"});
        if (view.installed) {
            buttons.push_back({QStringLiteral("Open folder"), Action::OpenGameFolder, "open"});
        }
    }
    const QFont& buttonFont = *TrebuchetFont(12, true);
    float total = 0;
    // Each button takes its text, 22 for the pill and a gap of 8. Texts of 50 and 70 add up to
    // 180: the pills start at B + 8 and B + 88 and the second ends at B + 180, which is E. The
    // font has to be the one the pills use, or the row would miss the edge.
    for (const FolderButton& b : buttons) total += MeasureTextWidth(b.label, buttonFont) + 22 + 8;
    const float B = E - total;

    FillRoundRectBordered(g, QRectF(L, top + 42, B - L, 30), 8, 0xD8010A18, 0x7F3DE9FF, 1.5f);
    const QFont& pathFont = *TrebuchetFont(13, false);
    // Leaves 12 units inside the box on either side. The path is shortened to this same width, so
    // the rectangle below does not cut it again.
    const float pathWidth = B - L - 24;
    DrawTextInRect(g, ShortenFolderPath(view.installDir, pathFont, pathWidth), pathFont,
                   QRectF(L + 12, top + 48, pathWidth, 20), 0xFFCFEFFF, AlignNear, AlignNear,
                   false);
    float x = B + 8;
    for (const FolderButton& b : buttons) {
        x += DrawActionPill(g, x, top + 45, b.label, b.action, b.key) + 8;
    }

    const float y2 = top + 94;
    if (busy) {
        DrawTextInRect(g,
                       QStringLiteral("Game updates install automatically from the game's site "
                                      "when you press Play."),
                       *TrebuchetFont(12.5f, false), QRectF(L, y2 + 3, R.width() - 36, 18),
                       Palette.TextMuted, AlignNear, AlignNear, false);
        // Leaves out the renderer chip along with the repair buttons, so no setting can be changed
        // from this row during a job.
        return;
    }
    // The shortcut choice is offered only before the game is installed, the repair buttons only
    // once it is. Any other state gets neither, but still the renderer chip.
    if (view.state == kNotInstalled) {
        DrawShortcutChoice(g, L, y2, view);
    } else if (view.state == kReady || view.state == kNeedsRepair) {
        const float w1 =
            DrawActionPill(g, L, y2, QStringLiteral("Repair files"), Action::Repair, "repair");
        const float w2 = DrawActionPill(g, L + w1 + 8, y2, QStringLiteral("Reinstall"),
                                        Action::Reinstall, "reinstall");
        // The hint ends in an ellipsis before it would run under the renderer chip.
        const float hintX = L + w1 + 8 + w2 + 10;
        // At most 230 wide: with hintX at 400 and the chip's edge at 600 it gets 196, which keeps
        // a gap of 4.
        DrawTextInRect(
            g, QStringLiteral("Still broken after Repair? Reinstall"), *TrebuchetFont(12, false),
            QRectF(hintX, y2 + 4, std::min(230.0f, RendererChipLeft(E, view) - 4 - hintX), 18),
            Palette.TextMuted, AlignNear, AlignNear, false);
    }
    DrawRendererChip(g, E, y2, view);
}

}  // namespace lodestar
