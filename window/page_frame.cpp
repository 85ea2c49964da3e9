/*
 * Composes one frame of the window in 1280 x 820 logical units and keeps the current page with a
 * scroll offset and content height per page. PaintPage resets what the last paint registered,
 * draws the background, runs the current page's painter shifted by its offset, then lays scroll
 * thumb, top bar and overlays over it. The height that painter returns limits the offset, here and
 * in ScrollByWheel. SetPage and GoToCalendar both change page through SwitchTo.
 */
#include "window/page_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>

#include "window/animation.h"
#include "window/content/icon_images.h"
#include "window/dropdown.h"
#include "window/frame_drawing.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/top_bar.h"

namespace lodestar {

PageBand VisiblePageBand;
QRectF PlayPanelRect;

namespace {

PageId g_currentPage = PageId::Home;
std::array<float, kPageSlots> g_scroll{};
std::array<float, kPageSlots> g_height{};
std::unique_ptr<QImage> g_backdrop;

// Ids 1 to 7 map to themselves; 0, negative ids and 8 upwards share slot 0, so the references
// PageScroll and PageContentHeight hand out stay inside the arrays.
int Slot(PageId page) {
    const int i = static_cast<int>(page);
    return (i >= 1 && i < kPageSlots) ? i : 0;
}

float PaintCurrentPage(QPainter& g, const LauncherViewState& view) {
    const PagePainterTable& t = PagePainters();
    switch (g_currentPage) {
        case PageId::Home:
            return t.home ? t.home(g, view) : 0.0f;
        case PageId::Mods:
            return t.mods ? t.mods(g) : 0.0f;
        case PageId::Zenith:
            return t.zenith ? t.zenith(g) : 0.0f;
        case PageId::Dlc:
            return t.dlc ? t.dlc(g) : 0.0f;
        case PageId::BattlePass:
            return t.battlePass ? t.battlePass(g) : 0.0f;
        case PageId::Economy:
            return t.economy ? t.economy(g) : 0.0f;
        case PageId::Calendar:
            return t.calendar ? t.calendar(g) : 0.0f;
    }
    return 0.0f;
}

// What SetPage and GoToCalendar both clear.
void SwitchTo(PageId page) {
    // Only an arrival from another page restarts the banner; choosing Home while on Home leaves it
    // running.
    if (page == PageId::Home && g_currentPage != PageId::Home) {
        HomeCarousel.bannerSwitchTime = AnimationTime;
        HomeCarousel.bannerIndex = 0;
        HomeCarousel.previousBannerIndex = 0;
    }
    ItemOverlayId.clear();
    g_currentPage = page;
    CheckoutStatus.itemMode = false;
    CheckoutStatus.open = false;
    ZenithState.selectedPerkKey.clear();
    ZenithState.buyPressed = false;
    ZenithState.buyHovered = false;
    ZenithState.buyFocused = false;
    OpenDropdownKey.clear();
    ModStoreViewState.selectedSourceId.clear();
    // A switch to the DLC page keeps the showcase, so a caller may choose one before calling
    // SetPage.
    if (page != PageId::Dlc) SelectedShowcaseId.clear();
    if (page == PageId::Zenith) {
        ZenithState.videoIndex = 0;
        ZenithState.previousVideoIndex = 0;
        ZenithState.transitionStartMs = 0;
        ZenithState.lastChangeMs = TickCount();
    }
}

}  // namespace

PagePainterTable& PagePainters() {
    static PagePainterTable table;
    return table;
}

OverlayPainterTable& OverlayPainters() {
    static OverlayPainterTable table;
    return table;
}

PageId CurrentPage() { return g_currentPage; }
void SetCurrentPageRaw(PageId page) { g_currentPage = page; }
float& PageScroll(PageId page) { return g_scroll[Slot(page)]; }
float& PageContentHeight(PageId page) { return g_height[Slot(page)]; }
QRectF GetPlayPanelRect() { return PlayPanelRect; }

namespace {

// A first Home paint decodes a dozen pictures: side by side they cost about one. Then the
// background, the largest of them, is rendered in bands side by side too.
void PrepareHomePictures(QPainter& g, const QRectF& background) {
    std::vector<std::string> icons{kHomeBackgroundIcon};
    if (PagePainters().homeIcons) {
        for (std::string& name : PagePainters().homeIcons()) icons.push_back(std::move(name));
    }
    DecodeIconsAhead(icons);
    if (const QImage* picture = DecodedIconBitmap(kHomeBackgroundIcon)) {
        PrepareHomeBackground(g, *picture, background);
    }
}

}  // namespace

bool PaintPage(QPainter& g, const LauncherViewState& view) {
    ClearHitLayers();
    DiscardOpenDropdownList();
    PinContentForPaint();
    ZenithLayout.heroPainted = false;
    ClearHotWidgets();
    EnsureDisplayFamilyForPaint();
    SetQualityModes(g);

    if (g_currentPage == PageId::Home) {
        const QRectF background(0, 30, 1280, 885.7516);
        PrepareHomePictures(g, background);
        g.fillRect(QRectF(0, 0, 1280, 60), QColor(0x0E, 0x42, 0x7C));
        DrawHomeBackground(g, background);
    } else {
        DrawBackdrop(g);
    }

    const float offset = PageScroll(g_currentPage);
    g.save();
    // Clip first, translate after: the clip is taken in the transform of the moment and must stay
    // fixed on screen while the page moves under it.
    g.setClipRect(QRectF(0, 60, 1280, 760), Qt::IntersectClip);
    // Prepend: the page's translation happens before the scale of the paint.
    g.setWorldTransform(QTransform::fromTranslate(0, -offset) * g.worldTransform());
    VisiblePageBand = PageBand{offset + 60, offset + 820};
    const float height = PaintCurrentPage(g, view);
    DrawOpenDropdown(g);
    g.restore();

    PlayPanelRect.moveTop(PlayPanelRect.y() - offset);
    PageContentHeight(g_currentPage) = height;
    // Page coordinates count the 60 units under the top bar, hence 820 and not 760: a height of
    // 1500 gives 680, which puts the page's end on the window's bottom edge.
    const float maxOffset = std::max(height - 820.0f, 0.0f);

    // The anchor waits for the page's paint because that paint writes the section tops. With
    // perksTop at 900 the offset becomes 828, if maxOffset allows, and the section starts 12 units
    // below the top bar. Clearing the anchor keeps the repaint from stopping here again.
    if (!PendingScrollAnchor.empty() && g_currentPage == PageId::Zenith) {
        const float top =
            PendingScrollAnchor == "perks" ? ZenithLayout.perksTop : ZenithLayout.shopTop;
        PageScroll(PageId::Zenith) = std::clamp(top - 60.0f - 12.0f, 0.0f, maxOffset);
        PendingScrollAnchor.clear();
        return true;
    }
    // The page is now too short for its offset, for example 700 with a limit of 500. This return
    // skips the top bar and overlays, so the caller has to paint again.
    if (offset > maxOffset) {
        PageScroll(g_currentPage) = maxOffset;
        return true;
    }

    if (maxOffset > 0) {
        // 568480 is 748 x 760, the track's length times the visible height. A content height of
        // 1580 gives a thumb of 568480 / 1520 = 374; at offset 380 of 760 its top is 66 + 374 / 2
        // = 253. Long pages keep a thumb of 50.
        const float t = std::max(568480.0f / (height - 60.0f), 50.0f);
        const QRectF thumb(1271, 66 + (748 - t) * offset / maxOffset, 6, t);
        DrawScrollThumb(g, thumb);
    }
    PaintTopBar(g, view);
    const OverlayPainterTable& o = OverlayPainters();
    if (!ItemOverlayId.empty() && o.itemDetail) o.itemDetail(g);
    if (!ZenithState.selectedPerkKey.empty() && g_currentPage == PageId::Zenith && o.perkDetail) {
        o.perkDetail(g);
    }
    if (CheckoutStatus.open && o.checkoutStatus) o.checkoutStatus(g);
    return false;
}

Action SetPage(PageId page) {
    SwitchTo(page);
    return Action::Repaint;
}

int GoToPage(PageId page) { return static_cast<int>(SetPage(page)); }

Action GoToCalendar() {
    CalendarViewState.selectedDay = -1;
    CalendarViewState.monthOffset = 0;
    SwitchTo(PageId::Calendar);
    return Action::Repaint;
}

// A positive delta scrolls up: 120 moves the offset by 90, from 200 to 110 or from 50 to 0. The
// limit uses the height of the last paint, so a page not yet painted stays at 0. An open drop-down
// closes even when the offset cannot move.
bool ScrollByWheel(float /*x*/, float y, std::int16_t wheelDelta) {
    if (!ItemOverlayId.empty() || CheckoutStatus.open || !ZenithState.selectedPerkKey.empty() ||
        y <= 60) {
        return false;
    }
    OpenDropdownKey.clear();
    float& offset = PageScroll(g_currentPage);
    const float old = offset;
    const float maxOffset = std::max(PageContentHeight(g_currentPage) - 820.0f, 0.0f);
    offset = std::clamp(old - float(wheelDelta) * 0.75f, 0.0f, maxOffset);
    return offset != old;
}

// Renders the scene once at device size, 1600 x 1025 at scale 1.25, then copies it pixel for pixel
// to device (0, 0); the painter may therefore be scaled but not translated. Size is the only cache
// key: a changed scene needs ReleaseBackdrop first.
void DrawBackdrop(QPainter& g) {
    const QTransform t = g.worldTransform();
    const float sx = float(t.m11());
    const float sy = float(t.m22());
    const int w = int(std::ceil(sx * 1280));
    const int h = int(std::ceil(sy * 820));
    if (w < 1 || h < 1) return;
    if (!g_backdrop || g_backdrop->width() != w || g_backdrop->height() != h) {
        g_backdrop = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
        g_backdrop->fill(Qt::transparent);
        QPainter bp(g_backdrop.get());
        bp.setRenderHint(QPainter::Antialiasing, true);
        bp.setWorldTransform(QTransform::fromScale(sx, sy));
        DrawBackdropScene(bp);
    }
    g.save();
    g.resetTransform();
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);
    g.drawImage(QRect(0, 0, w, h), *g_backdrop);
    g.restore();
}

void ReleaseBackdrop() { g_backdrop.reset(); }

void ResetPageFrame() {
    g_currentPage = PageId::Home;
    g_scroll.fill(0);
    g_height.fill(0);
    VisiblePageBand = {};
    PlayPanelRect = {};
}

}  // namespace lodestar
