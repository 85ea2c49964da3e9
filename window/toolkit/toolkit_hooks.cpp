/*
 * Holds the one ToolkitHooks object, created on the first Hooks() call, and wraps three of its
 * callables so that an unset one yields null, the unchanged reference or an empty key.
 */
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

ToolkitHooks& Hooks() {
    static ToolkitHooks hooks;
    return hooks;
}

const QImage* HookIconBitmap(const std::string& iconRef) {
    if (iconRef.empty() || !Hooks().getIconBitmap) return nullptr;
    return Hooks().getIconBitmap(iconRef);
}

std::string HookIconName(const std::string& iconRef) {
    if (Hooks().iconNameFromRef) return Hooks().iconNameFromRef(iconRef);
    return iconRef;
}

std::string HookContentCacheKey() {
    return Hooks().contentCacheKey ? Hooks().contentCacheKey() : std::string();
}

}  // namespace lodestar
