// The twelve content documents by file name, in the launcher's order (the index is the
// document's number); number 7 is the icon pack. Kept apart from the window's own table so that
// the tests can hold that table to it, and shared by the JSON benchmark.
#pragma once

#include <array>
#include <string>

namespace twtest {

inline const std::array<std::string, 12> kContentDocumentNames = {
    "store.json",
    "battle-pass.json",
    "dlc.json",
    "calendar.json",
    "showcase-emberreach.json",
    "mods.json",
    "economy.json",
    "icons.pack",
    "players.json",
    "zenith.json",
    "item-sources.json",
    "item-owners.json",
};
inline constexpr int kIconPackDocument = 7;

}  // namespace twtest
