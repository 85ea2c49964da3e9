// The top bar: logo, page tabs, calendar button and the sign-in capsule.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace lodestar {

struct LauncherViewState;

// Draws the bar in screen coordinates and registers its TopBar regions and hot widgets.
void PaintTopBar(QPainter& g, const LauncherViewState& view);
// A round badge with a letter: the signed-in user's avatar.
void DrawAvatarBadge(QPainter& g, const QRectF& rect, const QString& letter, float emSize);

}  // namespace lodestar
