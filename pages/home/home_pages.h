// The Home, Zenith, battle pass and DLC pages: each installs its painters and hooks into the
// frame's slots (see window/page_interface.h).
#pragma once

namespace lodestar {

// The Home page with its play panel, settings and add-ons panels and leader carousel.
void InstallHomePage();
// The Zenith page: hero, videos, perks, shop, the perk detail and the checkout status panel.
void InstallZenithPage();
// The battle pass page.
void InstallBattlePassPage();
// The DLC list and the DLC showcase.
void InstallDlcPages();

}  // namespace lodestar
