// The window's pages: one call fills the frame's page and overlay slots, the carousel facts,
// the animated regions, the keyboard hooks and the checkout sinks.
#pragma once

namespace lodestar {

// Installs every page into the frame (window thread, before the window is created). The program
// entry calls it in window mode; page tests call it before they paint.
void InstallPages();

}  // namespace lodestar
