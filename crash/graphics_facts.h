// Facts about the machine's graphics and system that the game start checks.
#pragma once

namespace twlauncher {

// True when the system is new enough for the DirectX 12 game (Windows build above 19040).
bool WindowsSupportsDx12();

}  // namespace twlauncher
