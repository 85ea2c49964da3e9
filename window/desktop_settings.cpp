// Kept apart from the Qt code: GIO's headers and Qt's keyword macros do not mix.
#include "window/desktop_settings.h"

#ifdef TW_HAVE_GIO
#include <gio/gio.h>
#endif

namespace lodestar {

std::optional<bool> DesktopAnimationSetting() {
#ifdef TW_HAVE_GIO
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    const bool hasKey = g_settings_schema_has_key(schema, "enable-animations");
    g_settings_schema_unref(schema);
    if (!hasKey) return std::nullopt;
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    const bool on = g_settings_get_boolean(settings, "enable-animations");
    g_object_unref(settings);
    return on;
#else
    return std::nullopt;
#endif
}

}  // namespace lodestar
