// The mod inspector: the right-hand column of the mod store for the selected source. It is not
// clipped: a long text may run below the panel, which is sized from the table alone.
#include <QPainterPath>

#include "pages/data/data_drawing.h"
#include "pages/data/mod_store.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

QString Text(const Json& v) { return WidenUtf8(v.AsString()); }

// The source's own description, else one sentence per thing it gives.
QString AboutText(const Json& source) {
    // The fallback joins the parts into sentences: gifts A with notes x and B with notes y become
    // "A: x. B: y.". With neither a description nor gifts the result is empty, and the caller
    // leaves out the whole section.
    QString about = Text(source.Get("mod").Get("description"));
    if (!about.isEmpty()) return about;
    for (const Json& give : source.Get("gives").items) {
        if (!about.isEmpty()) about += QLatin1Char(' ');
        about += Text(give.Get("name")) + QStringLiteral(": ") + Text(give.Get("notes")) +
                 QLatin1Char('.');
    }
    return about;
}

void DrawInspectorClose(QPainter& g, float x) {
    // Circle and cross share the centre (x + 271, 159), so moving one means moving the other. The
    // click area is the square around the circle.
    const QRectF circle(x + 258, 146, 26, 26);
    FillEllipse(g, circle, 0xFFD6281E);
    QPainterPath ring;
    ring.addEllipse(circle);
    g.strokePath(ring, MakePen(0xD8FFFFFF, 1.5f));
    {
        // Keeps the round-capped white pen from leaking into what is drawn next.
        StateGuard guard(g);
        QPen cross = MakePen(0xFFFFFFFF, 3);
        cross.setCapStyle(Qt::RoundCap);
        g.setPen(cross);
        g.drawLine(QPointF(x + 267, 155), QPointF(x + 275, 163));
        g.drawLine(QPointF(x + 275, 155), QPointF(x + 267, 163));
    }
    AddHitRegion(circle, [] { return CloseModInspector(); });
}

}  // namespace

// Lays the column out from top to bottom with y as the running position. A part outside the clip
// is not drawn but still advances y, because the parts below must land in the same place in every
// partial render. The row's source and patch must not be null; its store item is not used.
void PaintModInspector(QPainter& g, const ModRow& row, float tableWidth, float panelHeight) {
    const Json& source = *row.source;
    const float inspector = 300;
    // With the inspector open tableWidth is 764, so the column starts at 968, just right of the
    // table's end at 967. The text then starts at 984 and is 266 wide.
    const float x = tableWidth + 204;
    const float d = x + 16;
    const float c = inspector - 34;
    // The background ends at 70 + panelHeight, 2 above the bottom of the page panel, however long
    // the text gets.
    FillRoundRect(g, QRectF(x, 132, inspector - 2, 72 + panelHeight - 134), 0, 0x99030E20);
    FillRoundRect(g, QRectF(x, 132, 1, 72 + panelHeight - 134), 0, Palette.Divider);
    DrawKickerSmall(g, QStringLiteral("Inspector"), d, 150, Palette.AccentLight);
    DrawInspectorClose(g, x);

    const Json& categories = source.Get("categories");
    QString label =
        categories.Size() > 0 ? ModCategoryName(categories.At(0).AsString()) : QString();
    // A source without a category name shows its raw state on the banner, the same fallback as the
    // tile in the table row.
    if (label.isEmpty()) label = Text(source.Get("state"));
    const QRectF banner(d, 182, c, 0.56f * c);
    if (Shows(g, banner.adjusted(-2, -2, 2, 2))) {
        DrawBannerButton(g, banner, 10, label, 24);
        StrokeRoundedRect(g, banner, 10, 0x723DE9FF, 1.5f);
    }

    // The banner is 0.56 x 266 = 148.96 high, which puts the title at 342.96.
    float y = 182 + 0.56f * c + 12;
    // The headline's height is added, so a longer title pushes everything after it down.
    y += DrawCachedHeadline(g, Text(source.Get("title")), 18, d, y, c) + 4;
    if (Shows(g, QRectF(d, y, c, 24))) DrawModStateBadge(g, d, y, source.Get("state").AsString());
    y += 26;
    if (Shows(g, QRectF(d, y, c, 18))) {
        DrawTextInRect(g, StripEditionPrefix(Text(row.patch->Get("title"))),
                       *TrebuchetFont(12.5f, false), QRectF(d, y, c, 18), Palette.TextMuted,
                       AlignNear, AlignNear, false);
    }
    y += 22;
    float px = d;
    // The pills do not wrap (they may run past the column).
    for (std::size_t k = 0; k < categories.items.size() && Shows(g, QRectF(d, y, 1280, 24)); ++k) {
        const std::string cat = categories.items[k].AsString();
        px += DrawPill(g, px, y, ModCategoryName(cat), ModCategoryColour(cat), Palette.Navy, 10.5f) +
              4;
    }
    y += 26;

    const QFont& body = *TrebuchetFont(12.5f, false);
    const QString about = AboutText(source);
    if (!about.isEmpty()) {
        DrawKickerSmall(g, QStringLiteral("About"), d, y, Palette.AccentLight);
        y += 18;
        y += DrawWrappedTextShown(g, about, body, d, y, c, Palette.Text, 7) + 10;
    }
    const Json& platform = source.Get("platform");
    // Without an "installs" value the heading is dropped too, and y stays where it is.
    if (platform.Get("installs").kind != JsonKind::Null) {
        DrawKickerSmall(g, QStringLiteral("Installing"), d, y, Palette.AccentLight);
        y += 18;
        y += DrawWrappedTextShown(g,
                                  CapitalizeFirst(Text(platform.Get("installs"))) + QLatin1Char('.'),
                                  body, d, y, c, Palette.Text, 3) +
             10;
    }
    const Json& works = platform.Get("works");
    if (works.Size() > 0) {
        DrawKickerSmall(g, QStringLiteral("Platform"), d, y, Palette.AccentLight);
        y += 18;
        for (const Json& w : works.items) {
            if (Shows(g, QRectF(d, y, c, 18))) {
                DrawTextInRect(g, Text(w.Get("where")), *TrebuchetFont(12.5f, true),
                               QRectF(d, y, c, 18), Palette.Text, AlignNear, AlignNear, false);
            }
            // The text starts 18 below y, under the bold line drawn above it; the 18 + 6 added
            // afterwards covers that line and a gap before the next entry.
            y += DrawWrappedTextShown(g, CapitalizeFirst(Text(w.Get("how"))),
                                      *TrebuchetFont(12, false), d, y + 18, c, Palette.TextMuted,
                                      3) +
                 18 + 6;
        }
    }
}

}  // namespace lodestar
