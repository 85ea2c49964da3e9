#include "window/render_cache.h"

namespace lodestar {

void ReleaseUiCaches() {}

}  // namespace lodestar
