// Home page cases of page_bench: the page at rest with a game installed, while the player's job
// runs, and before anything is installed; and the same paints with the hover layer that the
// window draws over every full paint (the Play button, the banner and the leader carousel).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench/pages/page_bench.h"
#include "core/app_state.h"
#include "window/animation.h"
#include "window/page_frame.h"
#include "window/painting_host.h"
#include "window/toolkit/paint_thread.h"

namespace {

void SetUpIdle() {
    twlauncher::AppState& app = twlauncher::App();
    app.setupState = twlauncher::SetupState::Ready;
    app.installed = true;
    app.installedKnown = true;
    app.installedVersion = "2026.12.25";
    app.statusText = "Your game is up to date.";
    app.folderBytes = 3ull << 30;
    app.progress = 0;
}

void SetUpBusy() {
    SetUpIdle();
    twlauncher::AppState& app = twlauncher::App();
    app.setupState = twlauncher::SetupState::Busy;
    app.checkOnly = false;
    app.progress = 45;
    app.statusText = "Downloading game files...";
}

void SetUpNotInstalled() {
    twlauncher::AppState& app = twlauncher::App();
    app.setupState = twlauncher::SetupState::NotInstalled;
    app.installed = false;
    app.installedKnown = true;
    app.installedVersion.clear();
    app.folderBytes = 0;
    app.progress = 0;
}

const twbench::PageBenchCase kIdle{"home/idle", lodestar::PageId::Home, SetUpIdle};
const twbench::PageBenchCase kBusy{"home/busy", lodestar::PageId::Home, SetUpBusy};
const twbench::PageBenchCase kNotInstalled{"home/not-installed", lodestar::PageId::Home,
                                           SetUpNotInstalled};

// A full paint as the window makes it: the page, then the hover layer over the whole window.
void PaintWithHoverLayer(benchmark::State& state, void (*setUp)(), bool cold) {
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        lodestar::SetCurrentPageRaw(lodestar::PageId::Home);
        setUp();
        const lodestar::LauncherViewState view = lodestar::BuildViewState();
        lodestar::RunOnPaintThread([&] {
            QPainter g(&image);
            lodestar::SetQualityModes(g);
            lodestar::PaintPageSettled(g, view);
            lodestar::DrawAnimatedLayer(g, QRectF(0, 0, 1280, 820));
        });
    };
    paint();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            twbench::EmptyPaintCaches();
            state.ResumeTiming();
        }
        paint();
    }
}

BENCHMARK_CAPTURE(PaintWithHoverLayer, home / idle + hover / scale : 1 / cold, SetUpIdle, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PaintWithHoverLayer, home / idle + hover / scale : 1 / warm, SetUpIdle, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PaintWithHoverLayer, home / busy + hover / scale : 1 / cold, SetUpBusy, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PaintWithHoverLayer, home / busy + hover / scale : 1 / warm, SetUpBusy, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
