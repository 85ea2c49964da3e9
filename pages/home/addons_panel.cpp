/*
 * Draws the two add-on rows of the Home page and makes each one a click target. DrawAddonsPanel
 * turns the view into two AddonRow values, hands each to DrawAddonRow for painting, then registers
 * the same rectangle for clicks and hover. No state is kept here: a click only yields the row's
 * Action, and the next paint shows whatever the view then holds. While busy the rows are still
 * drawn, but nothing is registered.
 */
#include "pages/home/addons_panel.h"

#include "pages/home/home_drawing.h"
#include "window/hit_layers.h"
#include "window/painting_host.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

AddonRow StonemarkRow(const LauncherViewState& view) {
    // The values fill AddonRow in field order. The wish comes before the installed state and both
    // are bool, so swapping them would still compile.
    return {QStringLiteral("Stonemark"), view.stonemarkWanted,    view.stonemarkInstalled,
            view.stonemarkBytes,         Action::ToggleStonemark, "stonemark"};
}

AddonRow MosslingRow(const LauncherViewState& view) {
    return {QStringLiteral("Mossling"), view.mosslingWanted,    view.mosslingInstalled,
            view.mosslingBytes,         Action::ToggleMossling, "mossling"};
}

float DrawAddonsPanel(QPainter& g, const QRectF& R, const LauncherViewState& view, bool busy) {
    DrawPagePanelCached(g, R);
    DrawKicker(g, QStringLiteral("Add-ons"), float(R.x()) + 18, float(R.y()) + 14, Palette.Gold);
    if (!busy) {
        DrawTextInRect(g,
                       view.installed ? QStringLiteral("Changes apply when you press Play")
                                      : QStringLiteral("Optional parts of the game"),
                       *TrebuchetFont(12, false), QRectF(R.x(), R.y() + 12, R.width() - 18, 18),
                       Palette.TextMuted, AlignFar, AlignNear, false);
    }
    const AddonRow rows[2] = {StonemarkRow(view), MosslingRow(view)};
    for (int i = 0; i < 2; ++i) {
        const AddonRow& row = rows[i];
        // Rows are 40 high at a pitch of 48, so they start 38 and 86 below the panel's top with 8
        // between them.
        const QRectF Q(R.x() + 14, R.y() + 38 + 48 * i, R.width() - 28, 40);
        DrawAddonRow(g, row, Q, view, busy);
        if (busy) continue;
        // Copied because row belongs to an array that dies when this function returns, while the
        // click body runs later.
        const Action action = row.action;
        AddHitRegion(Q, [action] { return action; });
        HotWidget w;
        w.key = row.key;
        w.rect = Q;
        w.paintRect = GrowRect(Q, 12);
        w.painter = [Q](QPainter& p, float hover, bool pressed) {
            DrawHoverHighlight(p, Q, 10, 0x7F3DE9FF, hover, pressed, 0.035f);
            if (hover > 0.003f) {
                StrokeRoundedRect(p, Q, 10, MakeArgb(0x3D, 0xE9, 0xFF, hover * 0.85f), 1.5f);
            }
        };
        AddHotWidget(std::move(w));
    }
    return float(R.y() + R.height());
}

void DrawAddonRow(QPainter& g, const AddonRow& row, const QRectF& Q, const LauncherViewState& view,
                  bool busy) {
    // All three must hold: without an installed game or a known state, a difference between wish
    // and state is not shown as a change.
    const bool pending = view.installedKnown && view.installed && row.wanted != row.installed;
    FillRoundRectBordered(g, Q, 10, 0xB203142C, pending ? 0x993DE9FF : 0x3F3DE9FF, 1);
    FillRoundRect(g, QRectF(Q.x() + 1, Q.y() + 7, 3, Q.height() - 14), 1.5f,
                  row.wanted ? Palette.Green : 0xFF5D7086);
    DrawCheckbox(g, QRectF(Q.x() + 14, Q.y() + (Q.height() - 17) / 2, 17, 17), row.wanted, !busy);
    const QFont& nameFont = *TrebuchetFont(14, true);
    DrawTextInRect(g, row.name, nameFont, QRectF(Q.x() + 41, Q.y() + 3, 200, 20),
                   busy ? Palette.TextMuted : Palette.Text, AlignNear, AlignNear, false);
    if (row.size != 0) {
        // The size follows the name by 4, so the name is measured with the same font that drew it.
        DrawTextInRect(
            g, QStringLiteral("\u00B7  ") + FormatByteSize(row.size), *TrebuchetFont(13, true),
            QRectF(Q.x() + 41 + MeasureTextWidth(row.name, nameFont) + 4, Q.y() + 4, 160, 20),
            Palette.AccentLight, AlignNear, AlignNear, false);
    }
    QString line;
    Argb color = Palette.TextMuted;
    if (!view.installed) {
        line =
            row.wanted ? QStringLiteral("Installs with the game") : QStringLiteral("Not included");
    } else if (pending) {
        line = row.wanted ? QStringLiteral("Downloads when you press Play")
                          : QStringLiteral("Removed when you press Play");
        color = Palette.Gold;
    } else {
        // With a known state the wish equals the installed state here, since the pending branch
        // took every difference, so the wish can word it.
        line = row.wanted ? QStringLiteral("Installed") : QStringLiteral("Not installed");
    }
    DrawTextInRect(g, line, *TrebuchetFont(12.5f, false),
                   QRectF(Q.x() + 41, Q.y() + 21, Q.width() - 40, 18), color, AlignNear, AlignNear,
                   false);
}

}  // namespace lodestar
