// The program's built-in resources (artwork, the display font), compiled in at build time.
//
// Names are the resource names of the launcher: "101" (launcher artwork, 2048 x 1024 PNG),
// "102" (the display font), "107" (the logo PNG), "ICON" (the window icon PNG) and the Home
// page's hover art "HOME_NAV_COMMUNITY_ON", "HOME_NAV_DETAILS_ON", "HOME_NAV_MYACCT_ON",
// "HOME_NAV_SUPPORT_ON", "HOME_PLAYNOW_ON" (PNG).
#pragma once

#include <QByteArray>
#include <QString>

namespace lodestar {

// The bytes of the named resource; empty when the program has no such resource.
QByteArray ProgramResource(const QString& name);

// The Qt resource path of a named resource (":/lodestar/rc/" + name).
QString ProgramResourcePath(const QString& name);

}  // namespace lodestar
