// The loader frame: a pulsing halo, the game's logo and a caption on the dark blue of the
// launcher, drawn by the game loader window and by web windows while their page loads.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;

namespace checkout {

// One loader frame into area of the painter's device. dpiScale is the device's logical dpi / 96;
// start is the tick count (ms) at which the pulse began. Nothing for an empty area. Drawn into
// an off-screen image first and copied in one step, so frames never flicker.
void PaintLoader(QPainter& target, const QRect& area, std::uint64_t start, const QString& caption,
                 double dpiScale);

// The logo (program resource "107"), read once per process; null when it cannot be read.
const QImage& LoadLoaderLogo();

// Whether the desktop wants animations (the launcher installs its own answer; without one,
// TW_ANIMATIONS=0 turns them off and anything else leaves them on).
bool LoaderAnimationsEnabled();
void SetAnimationsQuery(bool (*query)());

// Milliseconds of a monotonic clock.
std::uint64_t TickCount();
#ifdef TW_TEST_HOOKS
// Moves TickCount forward (tests of time limits that must not wait them out).
void AdvanceTickCountForTests(std::uint64_t ms);
#endif

}  // namespace checkout
