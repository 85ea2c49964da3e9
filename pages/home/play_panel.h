// The Home page's play panel: the big Play button or the running job's progress, the three
// setup steps, the version strip and the "Checks and logs" list.
#pragma once

#include <QPainter>
#include <QRectF>
#include <array>
#include <cstdint>

namespace lodestar {

// The icon of the idle Play Now button.
inline constexpr const char* kPlayNowIcon = "site_playnow";

struct LauncherViewState;

// Status of one setup step.
enum class StepStatus : int { Pending = 0, Active = 1, Done = 2, Failed = 3 };

// The statuses of "Check the game files", "Get updates from the game's site" and
// "Start Tamblewick" for a view.
std::array<StepStatus, 3> SetupStepStatuses(const LauncherViewState& view);

// The pulse of the Play button's glow at the animation time: 0 to 15, period 3.2 s.
std::int64_t PlayGlowLevel(float animationSeconds);

// Draws the panel at (341, 439.868, 927, height), registers its regions and widgets and stores
// the progress rectangle in PlayPanelRect; returns the height (214 with the log closed).
float DrawPlayPanel(QPainter& g, const LauncherViewState& view);

// The hover painter of the big Play button in rect R.
void DrawPlayNowButton(QPainter& g, const QRectF& R, float hover, bool pressed);

}  // namespace lodestar
