/*
 * Stacks the hero, the perks and the shop with gaps of 14, and plugs the page's functions into the
 * window's tables of painters, animation areas and keys. PaintZenithPage fills ZenithLayout before
 * anything else, because the hero's geometry, its click regions and the animation rectangle all
 * read it. Overlays are painted by separate functions, and while one is open the buy button
 * neither animates nor answers the key.
 */
#include "pages/home/zenith_page.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "pages/home/checkout_status_panel.h"
#include "pages/home/home_pages.h"
#include "pages/home/shop_item_detail.h"
#include "pages/home/zenith_hero.h"
#include "pages/home/zenith_perks.h"
#include "pages/home/zenith_shop.h"
#include "pages/home/zenith_videos.h"
#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/content/content_accessors.h"
#include "window/content/worker_jobs.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/paint_recorder.h"
#include "window/window_pages.h"

namespace lodestar {
namespace {

bool OverlayOpen() {
    return !ItemOverlayId.empty() || CheckoutStatus.open || !ZenithState.selectedPerkKey.empty();
}

// Reads the stored heroHeight, so PaintZenithPage must have set it. Plan cards get regions only
// while buyable, and arrows and thumbnails only from two videos on.
void AddHeroRegions() {
    const QRectF layout(ZenithLayout.x, ZenithLayout.y, ZenithLayout.width,
                        ZenithLayout.heroHeight);
    AddHitRegion(BuyButtonRect(), OpenZenithCheckout);
    if (ArePlansBuyable()) {
        AddHitRegion(PlanButtonRect(layout, 0), ChooseMonthlyPlan);
        AddHitRegion(PlanButtonRect(layout, 1), ChooseLifetimePlan);
    }
    const std::uint64_t n = VideoCount();
    if (n >= 2) {
        AddHitRegion(VideoArrowRect(layout, false), PreviousVideo);
        AddHitRegion(VideoArrowRect(layout, true), NextVideo);
        for (std::uint64_t i = 0; i < n; ++i)
            AddHitRegion(VideoThumbRect(layout, i), SelectVideo(i));
    }
    if (n >= 1) AddHitRegion(VideoAreaRect(layout), OpenSelectedVideo);
}

// On a paint that finds the hero card missing from the cache (the first, or the first after the
// caches were emptied), the pictures of the hero's parts and of the perks are rendered side by
// side first: their pictures to decode and scale first, then each part of the hero drawn onto a
// painter that shows nothing (the page's transform and clip on a one-pixel picture), which
// leaves its pictures in the caches, beside the perks' tiles and cards. The page then draws from
// the caches.
void RenderZenithAhead(QPainter& g, bool hero, float perksTop) {
    // Does nothing while recording, inside another side job, or without a second thread to share
    // the work.
    if (IsRecording() || CurrentSideJob() || SideBySideThreads() < 2) return;
    if (!hero || ZenithHeroCardKept(g)) return;
    PrepareZenithHeroPictures(g);
    std::vector<std::function<void(QPainter&)>> parts;
    for (HeroPart part : {HeroPart::Card, HeroPart::Videos, HeroPart::BuyButton})
        parts.push_back([part](QPainter& p) { PaintZenithHeroPart(p, part, nullptr); });
    if (perksTop < VisiblePageBand.bottom) {
        // Each render is moved into its own job, which outlives this loop.
        for (CachedRender& r : ZenithPerksRenders(g, perksTop))
            parts.push_back([r = std::move(r)](QPainter& p) { DrawCachedRenders(p, {r}); });
    }
    const QTransform t = g.worldTransform();
    const std::optional<QRectF> clip =
        g.hasClipping() ? std::optional<QRectF>(g.clipBoundingRect()) : std::nullopt;
    const QPainter::RenderHints hints = g.renderHints();
    // The jobs use the locals by reference, so this relies on the call returning only after they
    // have finished.
    RunDrawJobsSideBySide(parts.size(), [&](std::size_t k) {
        CurrentSideJob()->MarkRepeat();  // the page registers the regions as it draws
        QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&nothing);
        p.setRenderHints(hints);
        p.setWorldTransform(t);
        // The clip was read in the painter's logical coordinates, so the transform has to be set
        // first.
        if (clip) p.setClipRect(*clip);
        parts[k](p);
    });
}

}  // namespace

float PaintZenithPage(QPainter& g) {
    ZenithLayout.x = 12;
    ZenithLayout.y = 72;
    ZenithLayout.width = 1256;
    ZenithLayout.heroHeight = HeroHeight();
    const float Y = ZenithLayout.y;
    const float H = ZenithLayout.heroHeight;
    // Strict comparisons: a hero that only touches the edge of the visible band is not painted and
    // gets no regions.
    const bool heroShows = VisiblePageBand.bottom > Y && Y + H > VisiblePageBand.top;
    RenderZenithAhead(g, heroShows, Y + H + 14);
    if (heroShows) {
        PaintZenithHero(g, nullptr);
        ZenithLayout.heroPainted = true;
        AddHeroRegions();
    }
    // With the hero at y 72 this is 432 for a height of 346 and 509 for 423; the shop then follows
    // from the height the perks return.
    const float perksTop = Y + H + 14;
    const float perksHeight = PaintZenithPerks(g, perksTop, true);
    const float shopTop = perksTop + perksHeight + 14;
    const float shopHeight = PaintZenithShopSection(g, shopTop, true);
    ZenithLayout.perksTop = perksTop;
    ZenithLayout.shopTop = shopTop;
    return shopTop + shopHeight + 16;
}

// An empty rectangle means nothing to animate. A confirming checkout panel with no other overlay
// gives its spinner; otherwise it is the strip around the buy button, if sales are open and no
// overlay or dropdown is.
QRectF ZenithAnimationRect() {
    if (CurrentPage() != PageId::Zenith) return QRectF();
    if (CheckoutStatus.open && CheckoutStatus.state == CheckoutPanelState::Confirming &&
        ItemOverlayId.empty() && ZenithState.selectedPerkKey.empty()) {
        return AnimationsEnabled() ? CheckoutSpinnerRect() : QRectF();
    }
    if (ZenithLayout.heroPainted && !OverlayOpen() && OpenDropdownKey.empty() &&
        AnimationsEnabled() && IsSalesOpen()) {
        // Subtracting the scroll turns page into window coordinates, and the strip is then cut to
        // y 60 to 820. With the button at 320, a scroll of 300 puts the top at 4 and leaves 108 -
        // 60 = 48; at 360 the height is negative and the result empty.
        const float top = BuyButtonTop() - 16 - PageScroll(PageId::Zenith);
        const float t = std::max(60.0f, top);
        const float height = std::min(820.0f, top + 104) - t;
        if (height < 1) return QRectF();
        return QRectF(ZenithLayout.x + 16, t, 496, height);
    }
    return QRectF();
}

Action PressZenithBuyButton() {
    if (CurrentPage() != PageId::Zenith || !ZenithState.buyFocused || OverlayOpen()) {
        return Action::None;
    }
    return SetPendingLink(ZenithCheckoutUrl(), Action::CheckoutMembership);
}

void PaintStoreItemOverlay(QPainter& g) {
    if (ItemOverlayId.rfind("eco:", 0) == 0) return;  // the economy item window's
    const Json* item = FindStoreItem(ItemOverlayId);
    if (!item) {
        // Clearing the id of an item that no longer exists makes OverlayOpen() false again;
        // otherwise an invisible overlay would keep blocking the button.
        ItemOverlayId.clear();
        return;
    }
    const Json& sku = item->Get("sku");
    if (sku.kind != JsonKind::Null) PaintShopItemDetail(g, *item);
}

void InstallZenithPage() {
    PagePainters().zenith = PaintZenithPage;
    OverlayPainters().perkDetail = PaintPerkDetailOverlay;
    OverlayPainters().checkoutStatus = PaintCheckoutStatusPanel;
    // Set only when the slot is empty, so an item painter installed earlier stays; the other slots
    // are overwritten.
    if (!OverlayPainters().itemDetail) OverlayPainters().itemDetail = PaintStoreItemOverlay;
    ZenithAnimationRects().zenith = ZenithAnimationRect;
    ZenithAnimationRects().videoCarousel = VideoCarouselAnimationRect;
    ZenithAnimationRects().paintHero = PaintZenithHero;
    PageKeys().pressFocusedBuyButton = PressZenithBuyButton;
    CheckoutSinks().showZenith = ShowZenithCheckoutStatus;
    CheckoutSinks().showItem = ShowItemCheckoutStatus;
    SetLifetimeChosenSource([] { return ZenithState.lifetimeChosen; });
}

}  // namespace lodestar
