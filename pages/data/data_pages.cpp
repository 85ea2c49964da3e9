#include "pages/data/data_pages.h"

namespace lodestar {

// The data pages: not drawn yet.
void InstallDataPages() {}

}  // namespace lodestar
