// The Home page's "Your game" panel: the install folder, its size, the folder buttons, the
// shortcut choice or the repair buttons, and the renderer chip.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace lodestar {

struct LauncherViewState;

// Paints the panel in R and registers its regions and widgets; nothing is clickable while busy.
void DrawSettingsPanel(QPainter& g, const QRectF& R, const LauncherViewState& view, bool busy);

// The path cut to width with an ellipsis in its middle, keeping its start and its last folder
// ("/" separated); the whole path when it fits, and an end cut when even the last folder
// alone is too wide.
QString ShortenFolderPath(const QString& path, const QFont& font, float width);

}  // namespace lodestar
