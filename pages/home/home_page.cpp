#include "pages/home/home_pages.h"

namespace lodestar {

// The Home page: not drawn yet.
void InstallHomePage() {}

}  // namespace lodestar
