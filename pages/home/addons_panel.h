// The Home page's add-ons panel: Stonemark and Mossling with their sizes, states and the
// player's wish for the next press of Play.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>

#include "window/toolkit/action.h"

namespace lodestar {

struct LauncherViewState;

// One add-on row, built for each paint.
struct AddonRow {
    QString name;
    bool wanted = false;     // the player's wish for the next Play
    bool installed = false;  // the add-on is installed now
    std::uint64_t size = 0;  // bytes; 0 when no size was read
    Action action = Action::None;
    std::string key;  // hover-widget key
};

// The two rows of a view: Stonemark, then Mossling.
AddonRow StonemarkRow(const LauncherViewState& view);
AddonRow MosslingRow(const LauncherViewState& view);

// Paints the panel in R and registers its row regions (none while busy); returns R's bottom.
float DrawAddonsPanel(QPainter& g, const QRectF& R, const LauncherViewState& view, bool busy);
// Paints one row in Q.
void DrawAddonRow(QPainter& g, const AddonRow& row, const QRectF& Q, const LauncherViewState& view,
                  bool busy);

}  // namespace lodestar
