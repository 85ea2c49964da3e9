/*
 * Chooses what the DLC page shows and paints the list of packs. Each paint looks up DlcShowcaseId:
 * a match hands the page to the showcase painter, otherwise the list is drawn through a page
 * layer, which asks for the height separately from the drawing. Click handlers do not paint; they
 * change DlcShowcaseId and the scroll offset and request a repaint. The layer may hold just part
 * of the page, so cards outside it skip costly drawing but still measure their text, because
 * button positions depend on those heights.
 */
#include "pages/home/dlc_page.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pages/home/dlc_showcase.h"
#include "pages/home/document_numbers.h"
#include "pages/home/home_pages.h"
#include "pages/home/page_layer.h"
#include "pages/home/place_card.h"
#include "window/content/content.h"
#include "window/content/content_accessors.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// Every pack card takes the same pitch, whatever its text.
constexpr float kPackPitch = 321.25f;
// The 260 units from the panel's top at 72 down to here are the hero banner's height, and the same
// span decides whether the header is drawn.
constexpr float kTabsTop = 332;
// Must equal the panel top plus the fixed part of PackPanelHeight: 72 + 312 = 384. Change one
// without the other and the last card no longer ends at the panel's edge.
constexpr float kCardsTop = 384;
constexpr float kPictureWidth = 500;
// A 16:9 picture, 500 x 281.25. With 20 units above and below it this gives the card pitch of
// 321.25, so a taller picture needs a larger pitch.
constexpr float kPictureHeight = 281.25f;
constexpr float kColumnX = 560;
constexpr float kColumnWidth = 684;
constexpr float kChipsX = 652;
// Chips start 92 units right of the column to leave room for their labels, and end at the same
// right edge: 652 + 592 = 560 + 684 = 1244.
constexpr float kChipsWidth = 592;
constexpr std::uint64_t kMaxPeople = 6;

std::int64_t TotalOf(const Json& showcase, const char* key) {
    return showcase.Get("totals").Get(key).AsInteger(0);
}

QString TextOf(const Json& value) { return WidenUtf8(value.AsString()); }

// The right edge of the launcher artwork, cropped to cover the box; the "DLC" banner without it.
void DrawPackPicture(QPainter& g, const QRectF& box) {
    {
        // The inner block ends the rounded clip before the border is stroked; under the clip the
        // outer half of the line would be cut off.
        StateGuard guard(g);
        g.setClipPath(RoundedRectPath(box, 12), Qt::IntersectClip);
        const QImage* art = ArtworkImage();
        // A null image has width and height 0, which the scale below would divide by.
        if (art && !art->isNull()) {
            const float w = float(art->width());
            const float h = float(art->height());
            // The larger ratio makes the art cover the box. Art of 2000 x 1000 gives max(0.28125,
            // 0.25), so the source part is about 1777.8 x 1000 and starts at x 222.2, against the
            // right edge.
            const float scale = std::max(kPictureHeight / h, kPictureWidth / w);
            const float sw = kPictureWidth / scale;
            const float sh = kPictureHeight / scale;
            // When the art is too tall, 35 percent of the surplus is cut from the top and the rest
            // from the bottom: 1000 x 1000 art keeps 562.5 rows, starting at about 153.
            DrawImageScaledCached(g, art, box, w - sw, (h - sh) * 0.35f, sw, sh);
        } else {
            DrawBannerButton(g, box, 0, QStringLiteral("DLC"), 34);
        }
    }
    StrokeRoundedRect(g, box, 12, 0x7F3DE9FF, 1.5f);
}

// The places and people of a pack's showcase, beside their labels.
void DrawPackShowcaseFlows(QPainter& g, const Json& showcase, float y) {
    DrawKickerSmall(g, QStringLiteral("Places"), kColumnX, y + 6, Palette.AccentLight);
    std::vector<RewardChipItem> chips;
    for (const Json& place : showcase.Get("places").items) {
        chips.push_back({std::string(), 0, TextOf(place.Get("name"))});
    }
    // The height of the wrapped places decides where the people row starts, so many places push it
    // down.
    y += DrawRewardChipFlow(g, kChipsX, y, kChipsWidth, chips, 0, true) + 8;

    DrawKickerSmall(g, QStringLiteral("You meet"), kColumnX, y + 6, Palette.AccentLight);
    const Json& people = showcase.Get("people");
    chips.clear();
    for (std::uint64_t i = 0; i < people.Size() && i < kMaxPeople; ++i) {
        const Json& person = people.At(i);
        chips.push_back({person.Get("icon").AsString(), 0, TextOf(person.Get("name"))});
    }
    // Sizes are unsigned, so the comparison keeps 4 - 6 from wrapping to a huge count. With 9
    // people, six chips are drawn and 3 is passed as the remainder.
    const std::uint64_t more = people.Size() > kMaxPeople ? people.Size() - kMaxPeople : 0;
    DrawRewardChipFlow(g, kChipsX, y, kChipsWidth, chips, more, true);
}

// A picture of part of the page leaves out the costly drawing of a card it does not hold, but
// still registers the card's buttons where they go.
void DrawPackCard(QPainter& g, const Json& pack, float y) {
    const bool draw = !OutsidePageLayer(QRectF(0, y, 1280, kPackPitch));
    DrawHRule(g, 14, y, 1252, Palette.Divider);
    if (draw) DrawPackPicture(g, QRectF(36, y + 20, kPictureWidth, kPictureHeight));

    const float ky = y + 22;
    const std::string showcaseId = pack.Get("showcase").AsString();
    const Json* showcase = FindShowcase(showcaseId);
    // With a showcase the kicker shows its level range and totals; without one it falls back to
    // the pack's own level, as in "Level 10+".
    QString kicker = QStringLiteral("DLC · ");
    if (showcase) {
        kicker += FormatLevelRange(showcase->Get("totals").Get("levels")) + QStringLiteral(" · ") +
                  QString::number(TotalOf(*showcase, "places")) + QStringLiteral(" places · ") +
                  QString::number(TotalOf(*showcase, "missions")) + QStringLiteral(" missions");
    } else {
        kicker += QStringLiteral("Level ") + QString::number(pack.Get("level").AsInteger(0)) +
                  QStringLiteral("+");
    }
    DrawKicker(g, kicker, kColumnX, ky, Palette.Gold);
    const float h =
        DrawHeadline(g, TextOf(pack.Get("title")), 22, kColumnX, ky + 20, kColumnWidth, draw);
    // The text height is needed even when nothing is drawn. Both branches must use the same font
    // and width, or the click regions would shift between a partial picture and a full one.
    const QString about = TextOf(pack.Get("about"));
    const QFont& aboutFont = *TrebuchetFont(14, false);
    const float a = draw ? DrawWrappedText(g, about, aboutFont, kColumnX, ky + 26 + h, kColumnWidth,
                                           0xFFD6ECFA, 0)
                         : MeasureTextHeight(about, aboutFont, kColumnWidth);

    // Buttons follow the text: a 28 high title and a 40 high description put them at y + 22 + 26 +
    // 28 + 40 + 14 = y + 130.
    const float by = ky + 26 + h + a + 14;
    float bx = kColumnX;
    if (showcase) {
        const float w = DrawPillButton(g, bx, by, QStringLiteral("See the showcase"), PillBlue,
                                       PillMedium, true, 0);
        AddHitRegion(QRectF(bx, by, w, 30), OpenDlcShowcase(showcaseId));
        // Moves the purchase button to the right of this one; without a showcase it starts at the
        // column's left edge.
        bx += w + 10;
    }
    if (!pack.Get("owned").Truthy()) {
        const QString label = QStringLiteral("Get it · ") +
                              FormatThousands(pack.Get("price").AsInteger(0)) +
                              QStringLiteral(" zorins");
        const float w = DrawPillButton(g, bx, by, label, PillGreen, PillMedium, true, 0);
        // Registered whatever the store holds: the overlay tells the player what it finds.
        AddHitRegion(QRectF(bx, by, w, 30), OpenItemOverlay(pack.Get("id").AsString()));
    }
    if (showcase && draw) DrawPackShowcaseFlows(g, *showcase, by + 46);
}

// The header and tabs take 312 units, then one pitch per pack: two packs give 954.5. Both the
// panel and the reported page height use this, so they stay in step.
float PackPanelHeight(std::uint64_t packCount) { return 312 + kPackPitch * float(packCount); }

void DrawPackList(QPainter& g) {
    const Json& packs = GetContentDoc(ContentDoc::Dlc).Get("packs");
    const std::uint64_t n = packs.Size();
    const QRectF panel(12, 72, 1256, PackPanelHeight(n));
    DrawPagePanel(g, panel, 14, true);
    const bool header = !OutsidePageLayer(QRectF(0, 72, 1280, kTabsTop - 72));
    if (header) DrawHeroBanner(g, panel, 260, nullptr, 0);

    // A showcase named by several packs counts once for each of them.
    std::int64_t places = 0;
    std::int64_t missions = 0;
    std::vector<TabStripItem> tabs;
    for (std::uint64_t i = 0; i < n; ++i) {
        const Json& pack = packs.At(i);
        const Json* showcase = FindShowcase(pack.Get("showcase").AsString());
        QString subtitle;
        if (showcase) {
            // Saturating sums keep oversized totals in the document from overflowing the signed
            // counter.
            places = SaturatingAdd(places, TotalOf(*showcase, "places"));
            missions = SaturatingAdd(missions, TotalOf(*showcase, "missions"));
            subtitle = QString::number(TotalOf(*showcase, "places")) + QStringLiteral(" places · ");
        }
        subtitle += FormatThousands(pack.Get("price").AsInteger(0)) + QStringLiteral(" zorins");
        tabs.push_back({TextOf(pack.Get("title")), subtitle});
    }

    DrawKicker(
        g,
        QStringLiteral("DLC · ") + FormatCount(n, QStringLiteral("pack"), QStringLiteral("packs")),
        38, 104, Palette.Gold);
    // The headline returns its height even when the header is outside the layer, since the lines
    // below it are placed from h.
    const float h = DrawHeadline(g, QStringLiteral("Lodestar DLC"), 27, 38, 124, 1200, header);
    DrawTextInRect(g,
                   QStringLiteral("Expansions for Lodestar: new places, characters and stories."),
                   *TrebuchetFont(15, false), QRectF(38, 130 + h, 700, 22),
                   MakeArgb(226, 244, 255, 1), AlignNear, AlignNear, false);
    DrawStatTiles(g, 38, 164 + h,
                  {{QString::number(n), n == 1 ? QStringLiteral("pack") : QStringLiteral("packs"),
                    0xFFFFFFFF},
                   {FormatThousands(places), QStringLiteral("places"), 0xFFFFFFFF},
                   {FormatThousands(missions), QStringLiteral("missions"), 0xFFFFFFFF}},
                  100000);

    // The list's tabs only name the packs; they take no clicks.
    DrawTabStrip(g, 14, kTabsTop, 1252, tabs, {});
    for (std::uint64_t i = 0; i < n; ++i) {
        DrawPackCard(g, packs.At(i), kCardsTop + kPackPitch * float(i));
    }
}

}  // namespace

ClickHandler OpenDlcShowcase(std::string showcaseId) {
    // The handler owns its copy of the id, because the string it came from belongs to one paint
    // while the click comes later. The id is copied out on each click, so the handler can run
    // again.
    return [id = std::move(showcaseId)] {
        DlcShowcaseId = id;
        PageScroll(PageId::Dlc) = 0;
        return Action::Repaint;
    };
}

float PaintDlcPage(QPainter& g) {
    // This must come before the list is drawn: a click handler leaves just an id behind, and this
    // lookup is what turns it into a showcase.
    if (const Json* showcase = FindShowcase(DlcShowcaseId)) return PaintDlcShowcase(g, *showcase);
    // The id may name a showcase that a content refresh replaced.
    DlcShowcaseId.clear();
    // The first callback reports the height without painting: the top offset of 72, the panel and
    // a margin of 16. Two packs give 72 + 954.5 + 16 = 1042.5.
    return DrawPageLayer(
        g, PageLayerSlot::DlcList, std::string(),
        [] {
            return 72 + PackPanelHeight(GetContentDoc(ContentDoc::Dlc).Get("packs").Size()) + 16;
        },
        DrawPackList);
}

void InstallDlcPages() { PagePainters().dlc = PaintDlcPage; }

}  // namespace lodestar
