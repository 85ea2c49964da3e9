/*
 * Renders the window into off-screen surfaces and presents them. PaintWindow copies the launcher
 * state into a view, compares its key with the last one to detect a change of view, paints the
 * page into the frame surface, saves that picture in the static surface, and adds the animated
 * layer to the frame. On a change of view the old frame goes to the previous surface, where
 * CrossFadeBlit blends the new one into it step by step. PrewarmPages paints pages that are not on
 * screen and puts the shared paint state back afterwards.
 */
#include "window/painting_host.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "window/animation.h"
#include "window/dropdown.h"
#include "window/frame_drawing.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/paint_thread.h"

namespace lodestar {

bool CrossFadeRunning = false;
std::uint64_t FadeStartTick = 0;
// The eased share of the new picture already blended into the previous surface, from 0 up to but
// not including 1.
float FadeProgress = 0;
QString LastViewKey;

namespace {

Surface g_frame;
Surface g_static;
Surface g_previous;

QString Widen(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Identity of the content snapshot the idle pre-paint saw last, and its place in the list.
const void* g_prewarmSnapshot = nullptr;
std::size_t g_prewarmNext = 0;
bool g_prewarmStarted = false;
constexpr PageId kPrewarmList[] = {PageId::Zenith, PageId::Economy};

}  // namespace

Surface& FrameSurface() { return g_frame; }
Surface& StaticSurface() { return g_static; }
Surface& PreviousFrameSurface() { return g_previous; }

// A surface of the right size keeps its pixels; otherwise it comes back transparent. The old
// bitmap is dropped before the new one is allocated, so a null result also means an empty surface.
// The pointer refers to the surface's own image, which the surface still owns.
QImage* ResizeSurface(Surface& surface, int w, int h) {
    if (surface.HasBitmap() && surface.width() == w && surface.height() == h) {
        return &surface.image;
    }
    surface.image = QImage();
    if (w < 1 || h < 1) return nullptr;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    surface.image = std::move(image);
    return &surface.image;
}

void ReleaseSurface(Surface& surface) { surface.image = QImage(); }

void ReleasePaintingHost() {
    ReleaseSurface(g_frame);
    ReleaseSurface(g_static);
    ReleaseSurface(g_previous);
    LastViewKey.clear();
    CrossFadeRunning = false;
}

LauncherViewState BuildViewState() {
    const twlauncher::AppState& app = twlauncher::App();
    LauncherViewState v;
    const int st = static_cast<int>(app.setupState);
    v.state = (st >= 1 && st <= 3) ? st : 0;
    v.checkOnly = app.checkOnly;
    v.cancelling = app.cancelRequested.load();
    v.createShortcut = app.createShortcut;
    v.stonemarkWanted = app.stonemarkChoice;
    v.mosslingWanted = app.mosslingChoice;
    v.progress = app.progress;
    v.status = Widen(app.statusText);
    v.installDir = Widen(app.options.installDir);
    for (const std::string& entry : app.activityLog) v.log.push_back(Widen(entry));
    v.version = Widen(app.installedVersion);
    v.buildTag = Widen(twlauncher::BuildTag());
    v.launcherUpdated = app.launcherUpdated;
    // Until the installed state is known, a recorded version text counts as installed.
    v.installed = app.installedKnown ? app.installed : !v.version.isEmpty();
    v.installedKnown = app.installedKnown;
    v.stonemarkInstalled = app.stonemarkInstalled;
    v.mosslingInstalled = app.mosslingInstalled;
    v.folderBytes = app.folderBytes;
    const std::uint64_t ss = app.stonemarkSize.load();
    // A size of 0 falls back to the bytes on disk, and those count only when the part is
    // installed; otherwise the result stays 0.
    v.stonemarkBytes = ss != 0 ? ss : (app.stonemarkInstalled ? app.stonemarkDiskBytes : 0);
    const std::uint64_t ms = app.mosslingSize.load();
    v.mosslingBytes = ms != 0 ? ms : (app.mosslingInstalled ? app.mosslingDiskBytes : 0);
    v.userName = Widen(app.signedInUser);
    const twlauncher::RendererChoice r = app.renderer.load();
    v.rendererName = r == twlauncher::RendererChoice::DirectX12  ? QStringLiteral("DirectX 12")
                     : r == twlauncher::RendererChoice::DirectX9 ? QStringLiteral("DirectX 9")
                                                                 : QStringLiteral("Automatic");
    // Automatic counts as DirectX 9 only when dx12Support is exactly 0; with another value the
    // flag stays false.
    v.dx9 = r == twlauncher::RendererChoice::DirectX9 ||
            (r == twlauncher::RendererChoice::Automatic && app.dx12Support.load() == 0);
    return v;
}

// A changed key makes PaintWindow start a cross-fade, so progress and status text stay out: each
// update would restart the fade. Home in state 2 with nothing open, the shortcut wanted and the
// other options off ends in "|2sAutomatic". The separators keep neighbouring texts from running
// together.
QString BuildViewKey(const LauncherViewState& view) {
    QString key = QString::number(static_cast<int>(CurrentPage()));
    key += QLatin1Char('|') + Widen(ItemOverlayId);
    key += QLatin1Char('|') + Widen(ZenithState.selectedPerkKey);
    key += QLatin1Char('|') + Widen(SelectedShowcaseId);
    key += QLatin1Char('|') + Widen(ModStoreViewState.selectedSourceId);
    key += QLatin1Char('|') + Widen(OpenDropdownKey);
    key += QLatin1Char('|');
    if (!CheckoutStatus.open) {
        key += QLatin1Char('-');
    } else {
        key += QString::number(static_cast<int>(CheckoutStatus.state));
        if (CheckoutStatus.itemMode) key += QLatin1Char('s');
    }
    key += QLatin1Char('|') + QString::number(CalendarViewState.monthOffset);
    key += QLatin1Char('|') + Widen(LeaderboardMetric);
    if (CurrentPage() == PageId::Home) {
        key += QLatin1Char('|') + QString::number(view.state);
        if (view.checkOnly) key += QLatin1Char('c');
        if (HomeCarousel.logsExpanded) key += QLatin1Char('l');
        if (view.stonemarkWanted) key += QLatin1Char('k');
        if (view.mosslingWanted) key += QLatin1Char('m');
        if (view.createShortcut) key += QLatin1Char('s');
        key += view.rendererName;
    }
    return key;
}

void SetQualityModes(QPainter& g) {
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setRenderHint(QPainter::TextAntialiasing, true);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Stops after two paints even if the second asks for another. True tells the caller that the
// offset moved, so pixels outside the painter's clip may show the old position.
bool PaintPageSettled(QPainter& g, const LauncherViewState& view) {
    if (PaintPage(g, view)) {
        PaintPage(g, view);
        return true;
    }
    return false;
}

void PaintWindow(PresentTarget* target, const QSize& client, std::optional<QRect> update,
                 bool print) {
    // Read before ResizeSurface, which may replace the bitmap. A new bitmap is blank outside the
    // update rectangle, so only a stable one may be painted in part.
    const bool stable = g_frame.HasBitmap() && g_frame.image.size() == client;
    if (!stable) CrossFadeRunning = false;
    QImage* frame = ResizeSurface(g_frame, client.width(), client.height());
    QImage* stat = ResizeSurface(g_static, client.width(), client.height());
    if (!frame || !stat) return;

    const LauncherViewState view = BuildViewState();
    const QString key = BuildViewKey(view);
    std::optional<QRect> clip = stable ? update : std::nullopt;

    if (key != LastViewKey && stable && !LastViewKey.isEmpty() && !print) {
        if (AnimationsEnabled() && ResizeSurface(g_previous, client.width(), client.height())) {
            // A fade that already runs keeps its older, partly blended picture.
            if (!CrossFadeRunning) g_previous.image = g_frame.image.copy();
            CrossFadeRunning = true;
            FadeStartTick = TickCount();
            FadeProgress = 0;
            // A new view can differ anywhere, so the update rectangle no longer suffices and the
            // whole frame is painted.
            clip.reset();
        }
    }
    LastViewKey = key;

    QRect r(QPoint(0, 0), client);
    if (clip) r = r.intersected(*clip);
    if (r.isEmpty()) return;

    const float s = UiScale();
    bool again = false;
    // The lambda captures locals by reference and again is read straight after, so this relies on
    // RunOnPaintThread returning only when the work is done.
    RunOnPaintThread([&] {
        {
            // The inner scope ends this painter before the frame is read and painted again. The
            // clip is set before the scale because r is in device pixels.
            QPainter g(frame);
            if (clip) g.setClipRect(r);
            // Every paint starts from a clean picture: a page that leaves pixels untouched (a
            // missing background image) must not show what the previous page left there.
            g.fillRect(r, Qt::black);
            g.setWorldTransform(QTransform::fromScale(s, s));
            again = PaintPageSettled(g, view);
        }
        {
            // Copied between the page and the animated layer, so the static surface holds the page
            // without the animations drawn over it below.
            QPainter sp(stat);
            sp.setCompositionMode(QPainter::CompositionMode_Source);
            sp.drawImage(r, *frame, r);
        }
        QPainter g(frame);
        g.setClipRect(r);
        g.setWorldTransform(QTransform::fromScale(s, s));
        DrawAnimatedLayer(g, QRectF(r.x() / s, r.y() / s, r.width() / s, r.height() / s));
    });
    // Only the clipped part was painted at the new offset; the rest still shows the old one.
    if (again && clip) InvalidateWindow();
    Win().lastPaintedProgress = twlauncher::App().progress;

    if (target) {
        if (CrossFadeRunning && !print) {
            CrossFadeBlit(target);
        } else {
            target->Present(*frame, r);
        }
    }
    Win().idlePrepaintDone = false;
    EnsureAnimationTimer();
}

void CrossFadeBlit(PresentTarget* target) {
    const float t = std::min(float(TickCount() - FadeStartTick) / 220.0f, 1.0f);
    const float eased = 1 - (1 - t) * (1 - t) * (1 - t);
    const QRect whole(QPoint(0, 0), g_frame.image.size());
    if (eased < 1 && g_previous.HasBitmap() && g_previous.image.size() == g_frame.image.size()) {
        // The previous surface already holds FadeProgress of the new picture, so only the missing
        // share of the remainder is added. Going from 0.5 to 0.75 gives f = 0.25 / 0.5 = 0.5,
        // which halves the old picture's share to 0.25. The divisor cannot be 0, since
        // FadeProgress only takes eased values below 1.
        const float f = std::clamp((eased - FadeProgress) / (1 - FadeProgress), 0.0f, 1.0f);
        FadeProgress = eased;
        const int alpha = int(f * 255 + 0.5f);
        if (alpha != 0) {
            // The previous picture accumulates the blend: after each step it holds
            // old x (1 - eased) + new x eased, whatever the timer's step length.
            RunOnPaintThread([alpha] {
                QPainter p(&g_previous.image);
                p.setOpacity(alpha / 255.0);
                p.drawImage(0, 0, g_frame.image);
            });
        }
        if (target) target->Present(g_previous.image, whole);
        return;
    }
    // The last step presents the frame itself, so no rounding from the blending stays on screen.
    CrossFadeRunning = false;
    if (target) target->Present(g_frame.image, whole);
}

// Repaints one animated rectangle, given in logical screen units: the spinner while the checkout
// panel is open, otherwise the Zenith hero. The clip and translation set here stay on the painter,
// so a caller that needs its old state must save it.
void PaintAnimatedRegion(QPainter& g, const QRectF& rect) {
    if (rect.width() <= 0) return;
    PinContentForPaint();
    SetQualityModes(g);
    g.setClipRect(rect, Qt::IntersectClip);
    if (CheckoutStatus.open) {
        const float width = CheckoutStatus.itemMode ? 560 : 640;
        const float height = CheckoutStatus.state != CheckoutPanelState::Confirming ? 270 : 230;
        // Centred in the content band, at y 440: an item checkout that is confirming gives x 360,
        // y 325, and the taller panel of 270 starts at y 305.
        const QRectF panel((1280 - width) / 2, (760 - height) / 2 + 60, width, height);
        DrawCheckoutPanelBackground(g, panel);
        DrawSpinnerAt(g, rect, AnimationClock());
        return;
    }
    const ZenithAnimationRectTable& z = ZenithAnimationRects();
    if (!z.paintHero) return;
    const float scroll = PageScroll(PageId::Zenith);
    g.setWorldTransform(QTransform::fromTranslate(0, -scroll) * g.worldTransform());
    // The hero paints in page coordinates, so the rectangle moves down by the scroll: y 100 at
    // scroll 200 becomes 300.
    const QRectF clip = rect.translated(0, scroll);
    z.paintHero(g, &clip);
}

// Paints at most one page per call, so the caller can return to its events between pages. A new
// content snapshot starts the list again; the pointer is only compared, not read through. False
// means the list is finished or an open overlay, drop-down or pending anchor forbids painting now.
bool PrewarmPages(QPainter& g) {
    const void* snapshot = PublishedContentIdentity();
    if (!g_prewarmStarted || snapshot != g_prewarmSnapshot) {
        g_prewarmStarted = true;
        g_prewarmSnapshot = snapshot;
        g_prewarmNext = 0;
    }
    // PaintPage would draw the open overlays, drop the open list and use up the scroll anchor. The
    // list position stays, so a later call goes on from here.
    if (!ItemOverlayId.empty() || !ZenithState.selectedPerkKey.empty() ||
        !OpenDropdownKey.empty() || !PendingScrollAnchor.empty() || CheckoutStatus.open) {
        return false;
    }
    constexpr std::size_t kCount = sizeof(kPrewarmList) / sizeof(kPrewarmList[0]);
    while (g_prewarmNext < kCount && kPrewarmList[g_prewarmNext] == CurrentPage()) ++g_prewarmNext;
    if (g_prewarmNext >= kCount) return false;

    // Everything the paint registers or records belongs to the page on screen: save it all.
    std::array<HitLayer, 4> layers;
    for (int i = 0; i < 4; ++i) layers[std::size_t(i)] = HitLayerOf(static_cast<Layer>(i));
    std::vector<HotWidget> widgets = std::move(HotWidgets());
    HotWidgets().clear();
    const ZenithPageLayout layout = ZenithLayout;
    const QRectF playPanel = PlayPanelRect;
    const PageBand band = VisiblePageBand;
    const PageId page = CurrentPage();

    const PageId next = kPrewarmList[g_prewarmNext++];
    // SetPage would clear selections and restart carousels that the page on screen still needs.
    SetCurrentPageRaw(next);
    // The result is ignored because nothing is presented. The scroll offset and content height
    // PaintPage writes belong to the pre-painted page, so they are not among the values put back
    // below.
    PaintPage(g, LauncherViewState());

    for (int i = 0; i < 4; ++i)
        HitLayerOf(static_cast<Layer>(i)) = std::move(layers[std::size_t(i)]);
    HotWidgets() = std::move(widgets);
    ZenithLayout = layout;
    PlayPanelRect = playPanel;
    VisiblePageBand = band;
    SetCurrentPageRaw(page);
    return true;
}

}  // namespace lodestar
