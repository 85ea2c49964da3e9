#include "pages/home/home_pages.h"

namespace lodestar {

// The DLC pages: not drawn yet.
void InstallDlcPages() {}

}  // namespace lodestar
