// The game loader window: covers the time between the game's hidden main window and its first
// frame with a loader of the same size, which drags the hidden game window along.
#pragma once

#include <cstdint>

class QWidget;

namespace checkout {

// Results of RunGameLoaderWindow.
enum GameLoaderResult : int {
    kLoaderGameShown = 0,      // a visible top-level window of the game (or a dialog of it)
    kLoaderGameEnded = 1,      // the game ended first; a launcher the loader hid is shown again
    kLoaderClosedByPlayer = 2,
    kLoaderTimedOut = 3,       // also when the launcher window went away meanwhile
};

// Runs on the window thread in a nested event loop until one of the results above; the
// launcher window is hidden while the loader shows. The game's end is read from a pidfd
// without reaping it, so its parent still gets the exit code.
int RunGameLoaderWindow(QWidget* launcher, std::uint32_t pid, int timeoutMs);

}  // namespace checkout
