// The window's render caches.
#pragma once

namespace lodestar {

// Frees every cached render, image and texture; called once at exit, before the
// application object goes away.
void ReleaseUiCaches();

}  // namespace lodestar
