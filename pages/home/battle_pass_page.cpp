#include "pages/home/home_pages.h"

namespace lodestar {

// The battle pass page: not drawn yet.
void InstallBattlePassPage() {}

}  // namespace lodestar
