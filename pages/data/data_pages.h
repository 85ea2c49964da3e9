// The game data and community pages: economy with its leaderboards, the item detail overlay,
// the mod store and the calendar.
#pragma once

namespace lodestar {

// Fills the economy, mods and calendar page slots and the item detail overlay.
void InstallDataPages();

}  // namespace lodestar
