// The web window: sign-in, checkout and ticket pages in an embedded browser.
#pragma once

namespace checkout {

// At program exit: closes the prepared view and releases the shared browser environment.
// Does nothing when none was made.
void ShutdownWebView();

}  // namespace checkout
