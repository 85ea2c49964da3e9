/*
 * Lays out the perk groups of the Zenith content as boxes of cards, paints them through cached
 * renders and shows one selected perk in a modal. PlanPerks measures everything first and yields
 * the geometry, from which the panel tiles, the card renders and the click regions are all
 * derived, so the three stay aligned. Painting draws the chrome, prepares the missing card
 * pictures, then draws the cards over it. A click stores only the perk's key in ZenithState;
 * PaintPerkDetailOverlay looks that key up again at each paint, and closing clears it.
 */
#include "pages/home/zenith_perks.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "pages/home/zenith_modal.h"
#include "pages/home/zenith_tiles.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

const Json& Zenith() { return GetContentDoc(ContentDoc::Zenith); }

QString Text(const Json& entry, const char* key) { return WidenUtf8(entry.Get(key).AsString()); }

struct GroupBox {
    const Json* group = nullptr;
    // Counts skipped empty groups too, so it can differ from the box's position in the plan. It
    // goes into the cache keys, and measuring, preparing and drawing must all use the same value.
    std::size_t index = 0;  // the group's place in "groups"
    float x = 0, y = 0, width = 0, height = 0;
    float cardWidth = 0;
    // Every card of the box gets this height, which keeps the rows of cards straight when names or
    // lines differ in length.
    float cardHeight = 0;  // the tallest perk card
    int columns = 0;
};

// The picture of a perk card is a function of the content and of the perk's place in it, so
// that two perks with one key (or none) never share a cached picture or a measured height.
std::string PerkCacheKey(const Json& perk, std::size_t group, std::size_t index) {
    // A perk with key "fast" at place 2 of group 1 gives "perk|fast|1.2". PlanPerks,
    // PreparePerkPictures and CardRenders all build their keys here; a key built differently in
    // one of them would miss the others' entries.
    return "perk|" + PerkKeyText(perk) + "|" + std::to_string(group) + "." + std::to_string(index);
}

// Room around the panel for its glow.
constexpr float kChromeMargin = 16;

// The section panel with its gold bar and title, the group boxes and the extras line: of them,
// only what meets tile (page units) is drawn.
void DrawPerksChrome(QPainter& g, const QRectF& panel, const std::vector<GroupBox>& boxes,
                     const QString& extras, const QRectF& tile) {
    const float top = float(panel.y());
    DrawCardPanel(g, panel, 14);
    if (TileMeets(tile, QRectF(26, top + 14, 1228, 42), 12)) {
        DrawGoldBar(g, QRectF(26, top + 14, 1228, 42), 6, 7, (top + 14) * 0.01f);
        DrawDisplayText(g, JsonTextOr(Zenith().Get("perksTitle"), QStringLiteral("What you get")),
                        21, 44, top + 24.5f, true, true, 0, AlignNear);
    }
    // The frame and the head are tested separately: a tile that cuts through the lower rows of a
    // tall box needs its frame but can skip the star, title and summary.
    for (const GroupBox& box : boxes) {
        const QRectF card(box.x, box.y, box.width, box.height);
        if (!TileMeets(tile, card, 2)) continue;
        FillRoundRectBordered(g, card, 10, 0x9903142C,
                              box.group->Get("keep").Truthy() ? 0x72FFD54A : 0x4C3DE9FF, 1.2f);
        // The box's head (star, title, summary) lies in its top 58 units.
        if (!TileMeets(tile, QRectF(box.x, box.y, box.width, 58), 0)) continue;
        DrawStar(g, box.x + 22, box.y + 21, 9, GoldDeep);
        // The title starts 36 units in and is fitted to the box width less 54, which leaves 18
        // units free on the right.
        const QString title = Text(*box.group, "title");
        DrawDisplayText(g, title, FitDisplayFontSize(g, title, 19, box.width - 54), box.x + 36,
                        box.y + 11, false, true, 0, AlignNear);
        DrawTextInRect(g, Text(*box.group, "summary"), *TrebuchetFont(14, false),
                       QRectF(box.x + 14, box.y + 36, box.width - 28, 20), Palette.TextMuted,
                       AlignNear, AlignNear, false);
    }
    if (!extras.isEmpty()) {
        // The 48 units are those PlanPerks adds to the height when there is an extras line, so y
        // is the bottom of the last row of boxes and the text starts 16 units below it.
        const float y = float(panel.bottom()) - 48;
        if (!TileMeets(tile, QRectF(34, y + 16, 1212, 20), 4)) return;
        DrawStar(g, 42, y + 26, 7, GoldDeep);
        DrawTextInRect(g, extras, *TrebuchetFont(14, false), QRectF(58, y + 16, 1188, 20),
                       0xFFD6ECFA, AlignNear, AlignNear, false);
    }
}

}  // namespace

std::string PerkKeyText(const Json& perk) { return perk.Get("key").AsString(); }

// The search is linear and stops at the first match, so with duplicate keys the later perks cannot
// be reached through it. When nothing matches, group is left as the caller set it.
const Json* FindPerkByKey(const std::string& key, const Json** group) {
    for (const Json& g : Zenith().Get("groups").items) {
        for (const Json& perk : g.Get("perks").items) {
            if (PerkKeyText(perk) == key) {
                if (group) *group = &g;
                return &perk;
            }
        }
    }
    return nullptr;
}

namespace {

// The part of image that covers rect: centred across, a little above the middle down.
QRectF CoverSource(const QImage& image, const QRectF& rect) {
    return CoverRequest(image, rect, 0.45f).source;
}

// The picture box of a perk card of width w at (x, y).
QRectF PerkPictureBox(float x, float y, float w) {
    return QRectF(x + 2, y + 2, w - 4, std::round((w - 4) * 9 / 16));
}

}  // namespace

// The clip cuts the picture to the rounded corners and lasts only for this call. Without a usable
// image the banner shows the entry's title instead, its size a fifth of the height up to 26: a box
// 126 high gives 25.2, one 225 high gives 26.
void DrawCoverImage(QPainter& g, const Json& entry, const QRectF& rect, float radius) {
    StateGuard guard(g);
    g.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
    const QImage* image = GetIconBitmap(entry.Get("image").AsString());
    if (image && !image->isNull()) {
        const QRectF source = CoverSource(*image, rect);
        DrawImageScaledCached(g, image, rect, float(source.x()), float(source.y()),
                              float(source.width()), float(source.height()));
    } else {
        DrawBannerButton(g, rect, 0, Text(entry, "title"),
                         std::min(26.0f, 0.2f * float(rect.height())));
    }
}

// Measuring and drawing run through the same steps, so the height returned with draw false is the
// height the drawn card takes up. The result is relative to y, which lets PlanPerks measure at (0,
// 0) and place the card later.
float DrawPerkCard(QPainter& g, const Json& perk, float x, float y, float w, bool draw) {
    // Height of a 16:9 picture inset by 2 units on each side, rounded to whole units: a card 227.2
    // wide gives 223.2 * 9 / 16 = 125.55, so 126. PerkPictureBox must use the same formula, or the
    // ring and the text would not fit the picture.
    const float p = std::round((w - 4) * 9 / 16);
    if (draw) {
        DrawCoverImage(g, perk, PerkPictureBox(x, y, w), 7);
        DrawGoldRing(g, QRectF(x, y, w, p + 4), 9, 1.5f);
    }
    const QString name = Text(perk, "name");
    float em = 15;
    float nameWidth = 0;
    // Measures the name on one line; the huge width keeps it from wrapping.
    DrawHeadline(g, name, em, 0, 0, 100000, false, &nameWidth);
    if (nameWidth > 0.92f * w) {
        // Scales the font in proportion to the excess, but not below 10. On a card 227.2 wide the
        // limit is about 209, so a name 250 wide at size 15 drops to about 12.5. The width is then
        // measured again, because the centring below depends on it.
        em = std::max(10.0f, 15 * 0.92f * w / nameWidth);
        DrawHeadline(g, name, em, 0, 0, 100000, false, &nameWidth);
    }
    const float ny = y + 2 + p + 10;
    const float advance = DrawHeadline(g, name, em, x + (w - nameWidth) / 2 - 1, ny, w, draw);
    const QFont& font = *TrebuchetFont(13.5f, false);
    const QString line = Text(perk, "line");
    const float lineTop = ny + advance + 3;
    // The line takes the height it needs, up to two text lines; longer text does not make the card
    // taller.
    const float boxHeight =
        std::min(2 * FontLineHeight(font) + 1, MeasureTextHeight(line, font, w - 8));
    if (draw) {
        DrawTextInRect(g, line, font, QRectF(x + 4, lineTop, w - 8, boxHeight + 2), 0xFFD6ECFA,
                       AlignCenter, AlignNear, true);
    }
    return lineTop + boxHeight + 4 - y;
}

namespace {

// The section's layout: the group boxes in their rows, the extras line and the height.
struct PerksPlan {
    std::vector<GroupBox> boxes;
    QString extras;
    float height = 0;
    float bottom = 0;  // of the last row of boxes
};

// Fills rows from left to right in units of five columns. A group takes as many columns as it has
// perks, up to five, and starts a new row when it no longer fits: groups of 3 and 2 share a row,
// groups of 3 and 3 do not.
PerksPlan PlanPerks(QPainter& g, float top) {
    const Json& groups = Zenith().Get("groups");
    std::vector<GroupBox> boxes;
    float y = top + 76;
    int rowColumns = 0;
    float rowTallest = 0;
    for (std::size_t gi = 0; gi < groups.items.size(); ++gi) {
        const Json& group = groups.items[gi];
        const auto& perks = group.Get("perks").items;
        const int n = int(perks.size());
        // An empty group gets no box; a column count of zero would also divide by zero below.
        if (n == 0) continue;
        const int c = std::min(n, 5);
        if (rowColumns > 0 && rowColumns + c > 5) {
            y += rowTallest + 14;
            rowColumns = 0;
            rowTallest = 0;
        }
        GroupBox box;
        box.group = &group;
        box.index = gi;
        box.columns = c;
        // A column is 231.2 wide with gaps of 14, so five fill 5 * 231.2 + 4 * 14 = 1212. The
        // 245.2 step used for box.x is one column plus its gap, and the three numbers have to
        // change together.
        box.width = c * 231.2f + (c - 1) * 14;
        box.cardWidth = (box.width - 28 - (c - 1) * 12) / c;
        for (std::size_t i = 0; i < perks.size(); ++i) {
            const Json& perk = perks[i];
            const float cw = box.cardWidth;
            // The measured height is remembered per perk and whole card width. One to five columns
            // give widths of 203.2, 218.2, 223.2, 225.7 and 227.2, which remain distinct when cut
            // to whole numbers.
            const float h =
                MemoFloatByKey(PerkCacheKey(perk, gi, i) + "|" + std::to_string(long(cw)),
                               [&] { return DrawPerkCard(g, perk, 0, 0, cw, false); });
            box.cardHeight = std::max(box.cardHeight, h);
        }
        // Rounds up: 7 perks in 5 columns make (7 + 4) / 5 = 2 rows. The height adds the 58 unit
        // head and 14 units below the last cards.
        const int rows = (n + c - 1) / c;
        box.height = rows * box.cardHeight + (rows - 1) * 12 + 58 + 14;
        box.x = 34 + rowColumns * 245.2f;
        box.y = y;
        rowColumns += c;
        rowTallest = std::max(rowTallest, box.height);
        boxes.push_back(box);
    }
    y += rowTallest;
    // Stretches the boxes of a row to the tallest one. Boxes of one row hold a copy of the same y,
    // so the exact float comparison is reliable here.
    for (GroupBox& box : boxes) {
        for (const GroupBox& other : boxes) {
            if (other.y == box.y) box.height = std::max(box.height, other.height);
        }
    }
    PerksPlan plan;
    plan.extras = Text(Zenith(), "extrasLine");
    plan.height = y - top + (plan.extras.isEmpty() ? 18 : 48);
    plan.bottom = y;
    plan.boxes = std::move(boxes);
    return plan;
}

// The panel, its title and the group boxes come from cached tiles cut between the rows of boxes;
// only the tiles on screen are drawn.
std::vector<CachedRender> ChromeRenders(const QPainter& g, float top, const PerksPlan& plan) {
    const QRectF panel(12, top, 1256, plan.height);
    // The first cut separates the section title from the boxes. Each later row is cut 7 units
    // above its top, the middle of the 14 unit gap, so no box is split by these cuts. Boxes
    // sharing a row add one cut between them, and the last cut separates the extras line.
    std::vector<float> cuts{top + 69};
    for (const GroupBox& box : plan.boxes) {
        if (box.y - 7 > cuts.back()) cuts.push_back(box.y - 7);
    }
    cuts.push_back(plan.bottom + 4);
    // The drawing function holds copies of the boxes and the extras text because
    // ZenithPerksRenders returns these renders after its plan is gone. The boxes still point at
    // their groups in the content document, which has to outlive the renders.
    return SectionTileRenders(
        g, "perks-chrome|" + std::to_string(long(top)), panel, kChromeMargin, cuts,
        [panel, boxes = plan.boxes, extras = plan.extras](QPainter& c, const QRectF& tile) {
            DrawPerksChrome(c, panel, boxes, extras, tile);
        });
}

// Cards run row by row: in a box of 5 columns, card 6 is in the second column of the second row.
QRectF CardRect(const GroupBox& box, std::size_t i) {
    return QRectF(box.x + 14 + (box.cardWidth + 12) * float(i % box.columns),
                  box.y + 58 + (box.cardHeight + 12) * float(i / box.columns), box.cardWidth,
                  box.cardHeight);
}

bool OnScreen(const QRectF& r) {
    return r.bottom() > VisiblePageBand.top && r.top() < VisiblePageBand.bottom;
}

// The pictures of the cards on screen still to be rendered, decoded and scaled side by side
// first, rather than one card after another.
void PreparePerkPictures(const QPainter& g, const PerksPlan& plan) {
    std::vector<std::string> pictures;
    std::vector<QRectF> boxesOfPictures;
    for (const GroupBox& box : plan.boxes) {
        const auto& perks = box.group->Get("perks").items;
        for (std::size_t i = 0; i < perks.size(); ++i) {
            const QRectF rect = CardRect(box, i);
            // The key, rectangle and margin of 4 must match what CardRenders passes, or cards
            // already cached would have their pictures prepared again.
            if (!OnScreen(rect) || HasCachedGlow(g, PerkCacheKey(perks[i], box.index, i), rect, 4))
                continue;
            pictures.push_back(perks[i].Get("image").AsString());
            // Placed at (4, 4) because the card's render has a margin of 4 around it. The two
            // lists grow together, so index k means the same card in both.
            boxesOfPictures.push_back(PerkPictureBox(4, 4, box.cardWidth));
        }
    }
    PreparePicturesAhead(g, pictures, [&](const QImage& image, std::size_t k) {
        return ScaledImageRequest{&image, boxesOfPictures[k],
                                  CoverSource(image, boxesOfPictures[k])};
    });
}

// The cards on screen; with regions, every card's click region too.
std::vector<CachedRender> CardRenders(const PerksPlan& plan, bool regions) {
    std::vector<CachedRender> cards;
    for (const GroupBox& box : plan.boxes) {
        const auto& perks = box.group->Get("perks").items;
        for (std::size_t i = 0; i < perks.size(); ++i) {
            const Json& perk = perks[i];
            const QRectF rect = CardRect(box, i);
            if (OnScreen(rect)) {
                // The function refers to the perk inside the content document, not to the plan, so
                // it stays usable after the plan is gone as long as the document is.
                cards.push_back({PerkCacheKey(perk, box.index, i), rect,
                                 [&perk](QPainter& c, const QRectF& inner) {
                                     DrawPerkCard(c, perk, float(inner.x()), float(inner.y()),
                                                  float(inner.width()), true);
                                 },
                                 4});
            }
            // Registered for cards off screen too. The region carries the key, so of several perks
            // with one key each opens the first.
            if (regions) AddHitRegion(rect, OpenPerkDetail(PerkKeyText(perk)));
        }
    }
    return cards;
}

}  // namespace

float PaintZenithPerks(QPainter& g, float top, bool draw) {
    const PerksPlan plan = PlanPerks(g, top);
    // Measuring stops here, before any drawing or click regions; the height comes from the same
    // plan that painting uses.
    if (!draw) return plan.height;
    DrawCachedRenders(g, ChromeRenders(g, top, plan));
    PreparePerkPictures(g, plan);
    DrawCachedRenders(g, CardRenders(plan, true));
    return plan.height;
}

std::vector<CachedRender> ZenithPerksRenders(QPainter& g, float top) {
    const PerksPlan plan = PlanPerks(g, top);
    std::vector<CachedRender> renders = ChromeRenders(g, top, plan);
    PreparePerkPictures(g, plan);
    // Regions are off because this call only collects renders; PaintZenithPerks is what registers
    // the clicks. Chrome comes first in the list, as it does when painting.
    for (CachedRender& card : CardRenders(plan, false)) renders.push_back(std::move(card));
    return renders;
}

// The handler owns its copy of the key and holds no pointer to the perk, so it does not depend on
// that perk still existing when the click comes.
ClickHandler OpenPerkDetail(std::string key) {
    return [key = std::move(key)] {
        ZenithState.selectedPerkKey = key;
        return Action::Repaint;
    };
}

Action ClosePerkDetail() {
    ZenithState.selectedPerkKey.clear();
    return Action::Repaint;
}

void PaintPerkDetailOverlay(QPainter& g) {
    const Json* group = nullptr;
    const Json* perk = FindPerkByKey(ZenithState.selectedPerkKey, &group);
    // The key may match nothing, for instance after the content changed. Clearing it closes the
    // modal, and returning here leaves the page undimmed and without modal regions.
    if (!perk) {
        ZenithState.selectedPerkKey.clear();
        return;
    }
    DimPageArea(g);
    const QRectF panel(230, 305.5, 820, 269);
    DrawCardPanel(g, panel, 14);
    // A 16:9 picture with 22 units of panel on its left, top and bottom: 225 + 2 * 22 = 269, the
    // panel's height.
    const QRectF picture(252, 327.5, 400, 225);
    DrawCoverImage(g, *perk, picture, 8);
    StrokeRoundedRect(g, picture, 8, 0x663DE9FF, 1);
    if (group) {
        DrawStar(g, 683, 339.5f, 7, GoldDeep);
        DrawSpacedCaps(g, Text(*group, "title"), *TrebuchetFont(12, true), 696, 331.5f, GoldDeep,
                       1.4f);
    }
    // The width of 310 ends the name at 986, short of the close button at 1010. The detail text
    // below it may run wider, to 1026, since it starts under the button.
    const float advance = DrawHeadline(g, Text(*perk, "name"), 22, 676, 355.5f, 310, true);
    DrawWrappedText(g, Text(*perk, "detail"), *TrebuchetFont(15, false), 676, 355.5f + advance + 8,
                    350, 0xFFE2F4FF, 9);
    {
        StateGuard guard(g);
        const QRectF close(1010, 319.5, 26, 26);
        g.setBrush(ToQColor(0xFF03122A));
        g.setPen(MakePen(0xB23DE9FF, 1.5f));
        g.drawEllipse(close);
        QPen cross = MakePen(Palette.AccentLight, 2.5f);
        cross.setCapStyle(Qt::RoundCap);
        g.setPen(cross);
        g.drawLine(QPointF(1019, 328.5), QPointF(1027, 336.5));
        g.drawLine(QPointF(1027, 328.5), QPointF(1019, 336.5));
    }
    // The same square as the drawn circle; the two must be moved together.
    AddLayerRegion(Layer::Modal, QRectF(1010, 319.5, 26, 26), ClosePerkDetail);
    AddModalBackRegions(panel, ClosePerkDetail);
}

}  // namespace lodestar
