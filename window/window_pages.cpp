/*
 * Connects the drawing toolkit to the window's hit regions, icons and caches, passes the
 * keyboard's buy press on to a page, and decodes the artwork into the shared window state. The
 * toolkit and the page are reached through tables of functions, so neither is called directly from
 * here.
 */
#include "window/window_pages.h"

#include <stdexcept>

#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/program_resources.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

PageKeyHooks& PageKeys() {
    static PageKeyHooks hooks;
    return hooks;
}

Action PressFocusedBuyButton() {
    const auto& f = PageKeys().pressFocusedBuyButton;
    return f ? f() : Action::None;
}

void InstallToolkitHooks() {
    ToolkitHooks& h = Hooks();
    h.addPageHitRegion = [](const QRectF& rect, ClickHandler handler) {
        AddHitRegion(rect, std::move(handler));
    };
    h.getIconBitmap = [](const std::string& ref) { return GetIconBitmap(ref); };
    h.iconNameFromRef = [](const std::string& ref) { return IconNameFromRef(ref); };
    h.contentCacheKey = [] { return ContentCacheKey(); };
    h.setItemOverlayId = [](const std::string& id) { ItemOverlayId = id; };
    // Calling this again merely replaces the hooks above, but the cache releases are registered on
    // the first call only.
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterUiCacheRelease(UiCacheStage::HotWidgets, [] { ClearHotWidgets(); });
        RegisterUiCacheRelease(UiCacheStage::Backdrop, [] { ReleaseBackdrop(); });
    }
}

void LoadLauncherArtwork() {
    WindowState& w = Win();
    const QByteArray artwork = ProgramResource(QStringLiteral("101"));
    if (artwork.isEmpty()) throw std::runtime_error("Launcher artwork is missing.");
    // Decoded into a local first, so a throw leaves the window's earlier images as they were.
    QImage image;
    if (!image.loadFromData(artwork)) throw std::runtime_error("Launcher artwork is damaged.");
    // Premultiplied ARGB is a format that QPainter draws quickly, so the conversion is paid once
    // here and not at each paint.
    w.artworkImage = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The logo is optional: a missing or unreadable one leaves the top bar without it.
    w.logoImage = QImage();
    const QByteArray logo = ProgramResource(QStringLiteral("107"));
    QImage logoImage;
    if (!logo.isEmpty() && logoImage.loadFromData(logo)) {
        w.logoImage = logoImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

}  // namespace lodestar
