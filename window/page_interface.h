// The frame's page interface: everything a page may use of the window frame.
//
// A page (pages/home, pages/data) draws with the toolkit (window/toolkit/), reads the content
// (window/content/) and reaches the frame only through the headers listed below; the build
// checks this (tools/check_layers.py), so a page can never come to depend on the frame's
// internals. Include this header, or the single headers it lists.
//
// Frame headers of the page interface:
//   window/page_frame.h          page numbering, current page, scroll, the page and overlay slots
//   window/page_state.h          the pages' interaction state the frame reads and clears
//   window/painting_host.h       LauncherViewState, the per-paint copy of the launcher state
//   window/hit_layers.h          click regions, hover and hot widgets
//   window/dropdown.h            drop-downs, the pending link and the site origin
//   window/animation.h           the animation clocks, the carousel facts, animated regions
//   window/window_pages.h        the keyboard hooks the pages install
//   window/action_dispatcher.h   the checkout sinks the pages install
//   window/launcher_services.h   the services the window calls for the pages' actions
//   window/web_host.h            the window's side of the web window
// The action type every click handler returns is the toolkit's (window/toolkit/action.h).
#pragma once

#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/launcher_services.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/action.h"
#include "window/web_host.h"
#include "window/window_pages.h"
