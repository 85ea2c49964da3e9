// page_bench: one full paint of each page, offscreen, at 1280 x 820 and scales 1 and 2, cold
// and warm. Goals: warm under 4 ms, cold under 16 ms at scale 1 (a 60 Hz frame). Every paint runs
// on the paint thread, as in the window, so the figures are wall-clock times.
#include "bench/pages/page_bench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "pages/pages.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/home_art.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/paint_thread.h"
#include "window/toolkit/render_cache.h"
#include "window/window_pages.h"

namespace twbench {
namespace {

struct Case {
    std::string name;
    lodestar::PageId page;
    std::function<void()> setUp;
};
std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

// The paint thread's own CPU time in milliseconds.
double PaintThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Paints once; the paint thread's CPU time for the paint goes to cpuMs.
void PaintOnce(const Case& c, int scale, double* cpuMs = nullptr) {
    static QImage image;
    const QSize size(1280 * scale, 820 * scale);
    if (image.size() != size) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    lodestar::SetCurrentPageRaw(c.page);
    // Every case starts with no item window open; a case that wants one opens it in its set-up.
    lodestar::ItemOverlayId.clear();
    if (c.setUp) c.setUp();
    const lodestar::LauncherViewState view = lodestar::BuildViewState();
    // Drawn where the window draws: on the paint thread.
    lodestar::RunOnPaintThread([&] {
        const double start = PaintThreadCpuMs();
        {
            QPainter g(&image);
            lodestar::SetQualityModes(g);
            g.scale(scale, scale);
            lodestar::PaintPageSettled(g, view);
        }
        if (cpuMs) *cpuMs += PaintThreadCpuMs() - start;
    });
}

void RunCase(benchmark::State& state, const Case& c, int scale, bool cold) {
    PaintOnce(c, scale);  // fonts, layouts and the pinned snapshot are ready for both kinds
    double cpuMs = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EmptyPaintCaches();
            state.ResumeTiming();
        }
        PaintOnce(c, scale, &cpuMs);
    }
    // What the paint thread itself spent: the rest of the wall time is waiting (for the pictures
    // decoded side by side, or for a processor).
    state.counters["paint_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

}  // namespace

PageBenchCase::PageBenchCase(std::string name, lodestar::PageId page, std::function<void()> setUp) {
    Cases().push_back({std::move(name), page, std::move(setUp)});
}

void EmptyPaintCaches() {
    lodestar::ClearRenderCache();
    lodestar::ClearRowCache();
    lodestar::ClearScaledImages();
    lodestar::ClearIconBitmaps();
    lodestar::ClearHomeArt();
}

}  // namespace twbench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TW_ANIMATIONS", "0");  // a still picture: every paint draws the same frame
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    lodestar::LoadLauncherArtwork();
    lodestar::InstallContentToolkitHooks();
    lodestar::InstallToolkitHooks();
    // An empty content folder: the built-in documents.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tw-page-bench-content-none";
    lodestar::LoadContent(nullptr, nullptr, folder,
                          [] { lodestar::LoadDisplayFontFromResources(); });
    lodestar::InstallPages();

    for (const twbench::Case& c : twbench::Cases()) {
        for (int scale : {1, 2}) {
            for (bool cold : {true, false}) {
                const std::string name =
                    c.name + "/scale:" + std::to_string(scale) + (cold ? "/cold" : "/warm");
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [&c, scale, cold](benchmark::State& s) { twbench::RunCase(s, c, scale, cold); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lodestar::ReleaseUiCaches();
    return 0;
}
