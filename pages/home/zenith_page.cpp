#include "pages/home/home_pages.h"

namespace lodestar {

// The Zenith page: not drawn yet.
void InstallZenithPage() {}

}  // namespace lodestar
