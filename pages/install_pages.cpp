/*
 * Calls the five page installers in turn, home page first, data pages last.
 */
#include "pages/data/data_pages.h"
#include "pages/home/home_pages.h"
#include "pages/pages.h"

namespace lodestar {

void InstallPages() {
    InstallHomePage();
    InstallZenithPage();
    InstallBattlePassPage();
    InstallDlcPages();
    InstallDataPages();
}

}  // namespace lodestar
