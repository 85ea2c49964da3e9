// What the toolkit needs from the rest of the window, installed by the window at start.
//
// The toolkit sits below the frame (the hit layers, the item overlay), so it reaches the frame
// through these callables. The content's entries (icons, the cache key) are hooks as well, so
// that toolkit tests and the gallery can answer them. Each may be left empty: the toolkit then
// behaves as if the service had nothing (no icons, an empty content key, no regions).
#pragma once

#include <QImage>
#include <QRectF>
#include <functional>
#include <string>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

struct ToolkitHooks {
    // Appends a click region in page coordinates to the Page hit layer (AddHitRegion).
    std::function<void(const QRectF& rect, ClickHandler handler)> addPageHitRegion;
    // The decoded icon of an icon reference, owned by the icon cache, or nullptr (GetIconBitmap).
    std::function<const QImage*(const std::string& iconRef)> getIconBitmap;
    // The icon name of a reference: the part after "#" or "%23", else the whole (IconNameFromRef).
    std::function<std::string(const std::string& iconRef)> iconNameFromRef;
    // The decimal key that changes with the Zenith or Store document bytes (ContentCacheKey).
    std::function<std::string()> contentCacheKey;
    // Draws src (image pixels) of a large picture scaled into dest (DrawImageScaledCached);
    // when empty the toolkit draws it directly with smooth scaling.
    std::function<void(QPainter& p, const QImage& source, const QRectF& dest, const QRectF& src)>
        drawImageScaledCached;
    // Sets the item detail overlay id (empty closes the overlay).
    std::function<void(const std::string& id)> setItemOverlayId;
};

// The process-wide hooks (window thread only).
ToolkitHooks& Hooks();

// Helpers that call a hook or give its empty answer.
const QImage* HookIconBitmap(const std::string& iconRef);
std::string HookIconName(const std::string& iconRef);
std::string HookContentCacheKey();

}  // namespace lodestar
