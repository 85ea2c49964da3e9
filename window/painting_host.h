// The painting host: back buffers, PaintWindow, the view state, the cross-fade, the animated
// regions and the idle pre-paint.
//
// Everything is drawn in the logical 1280 x 820 space: every painter of a paint has its world
// transform scaled by UiScale() on both axes. The window is always presented from the frame
// surface; the static surface holds the same picture without the hover layer, and the previous
// frame surface is the source of the 220 ms cross-fade between two views.
//
// Index:
//   LauncherViewState, BuildViewState, BuildViewKey
//   Surface, FrameSurface, StaticSurface, PreviousFrameSurface, ResizeSurface, ReleaseSurface
//   PaintWindow, CrossFadeBlit, SetQualityModes, PaintPageSettled
//   PaintAnimatedRegion, PrewarmPages, CrossFade state
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QPainter;

namespace lodestar {

// The per-paint copy of the launcher state that the page painters read.
struct LauncherViewState {
    int state = 0;  // setupState 1, 2 or 3 as is; anything else 0
    bool checkOnly = false;
    bool cancelling = false;
    bool createShortcut = true;
    bool stonemarkWanted = false;
    bool mosslingWanted = true;
    int progress = 0;
    QString status;
    QString installDir;
    QStringList log;
    QString version;
    QString buildTag;
    bool launcherUpdated = false;
    bool installed = false;
    bool installedKnown = false;
    bool stonemarkInstalled = false;
    bool mosslingInstalled = false;
    std::uint64_t folderBytes = 0;
    std::uint64_t stonemarkBytes = 0;
    std::uint64_t mosslingBytes = 0;
    QString userName;
    QString rendererName = QStringLiteral("Automatic");
    bool dx9 = false;
};

LauncherViewState BuildViewState();
// A change of this key between two paints starts the cross-fade.
QString BuildViewKey(const LauncherViewState& view);

// A back buffer: premultiplied ARGB pixels of the client size (no pixels when empty).
struct Surface {
    QImage image;
    bool HasBitmap() const { return !image.isNull(); }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
};

Surface& FrameSurface();
Surface& StaticSurface();
Surface& PreviousFrameSurface();

// The surface's image at exactly w x h (kept when it already has that size); nullptr when w or
// h is below 1.
QImage* ResizeSurface(Surface& surface, int w, int h);
void ReleaseSurface(Surface& surface);

// Where a finished picture goes: the window's own present step.
class PresentTarget {
  public:
    virtual ~PresentTarget() = default;
    // Copies rect of source to the same position on screen.
    virtual void Present(const QImage& source, const QRect& rect) = 0;
};

// One paint of the client area (client size in device pixels). update is the rectangle to
// repaint (none: everything); print paints for a capture and never starts or shows a fade.
void PaintWindow(PresentTarget* target, const QSize& client, std::optional<QRect> update,
                 bool print);
// Presents one cross-fade step or the finished frame.
void CrossFadeBlit(PresentTarget* target);
// The quality settings of every paint.
void SetQualityModes(QPainter& g);
// PaintPage, once more when it asked for another pass; true when it did.
bool PaintPageSettled(QPainter& g, const LauncherViewState& view);
// Repaints one animated region (the painter is already clipped to rect and scaled).
void PaintAnimatedRegion(QPainter& g, const QRectF& rect);
// One idle pre-paint; false when there is nothing (more) to do.
bool PrewarmPages(QPainter& g);

// Cross-fade state: a fade runs while CrossFadeRunning is set.
extern bool CrossFadeRunning;
extern std::uint64_t FadeStartTick;
extern float FadeProgress;
extern QString LastViewKey;

// Releases the three surfaces and clears the last view key (window destroyed, tests).
void ReleasePaintingHost();

}  // namespace lodestar
