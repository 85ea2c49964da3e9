// lettering_bench: the display lettering alone (headlines, gold and stamped text, fitting and
// placing), drawn on the paint thread into an image at scales 1 and 2, with the sizes and texts
// the pages use. The display face and its glyph data stay loaded, as between two page paints.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "window/painting_host.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_thread.h"
#include "window/toolkit/text.h"

namespace {

using namespace lodestar;

// Runs draw on the paint thread into a cleared 1280 x 820 picture at the scale of the argument;
// with freshFace the display face is loaded anew before each paint (outside the timing), so the
// paint reads and prepares every glyph it draws.
void Paint(benchmark::State& state, const std::function<void(QPainter&)>& draw,
           bool freshFace = false) {
    const int scale = int(state.range(0));
    QImage image(1280 * scale, 820 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF203040);
    auto once = [&] {
        RunOnPaintThread([&] {
            QPainter g(&image);
            SetQualityModes(g);
            g.scale(scale, scale);
            draw(g);
        });
    };
    once();  // the face and the paint thread are ready
    for (auto _ : state) {
        if (freshFace) {
            state.PauseTiming();
            LoadDisplayFontFromResources();
            state.ResumeTiming();
        }
        once();
    }
}

// A page title: one wrapped headline at 40.
void BM_LetteringHeadlineLarge(benchmark::State& state) {
    Paint(state, [](QPainter& g) {
        DrawHeadline(g, QStringLiteral("Tamblewick Lodestar Zenith membership"), 40, 40, 60, 700,
                     true);
    });
}

// The page title again, first drawn with a face just loaded.
void BM_LetteringHeadlineLargeFirstUse(benchmark::State& state) {
    Paint(
        state,
        [](QPainter& g) {
            DrawHeadline(g, QStringLiteral("Tamblewick Lodestar Zenith membership"), 40, 40, 60,
                         700, true);
        },
        true);
}

// Section headlines at 18.
void BM_LetteringHeadlineSmall(benchmark::State& state) {
    Paint(state, [](QPainter& g) {
        DrawHeadline(g, QStringLiteral("Tiers"), 18, 34, 372, 1200, true);
        DrawHeadline(g, QStringLiteral("Zones in the pass"), 18, 34, 748, 1200, true);
    });
}

// Gold and stamped display text (prices, names, badges).
void BM_LetteringGoldAndStamped(benchmark::State& state) {
    Paint(state, [](QPainter& g) {
        DrawDisplayText(g, QStringLiteral("$6.99"), 36, 100, 100, false, true, 0, AlignNear);
        DrawDisplayText(g, QStringLiteral("Zenith"), 24, 100, 200, true, true, 0, AlignNear);
        DrawDisplayText(g, QStringLiteral("Claim"), 22, 100, 300, true, true, 220, AlignCenter);
    });
}

// A hero's name fitted to its column, then placed with the top of its ink on a line.
void BM_LetteringFitAndPlace(benchmark::State& state) {
    Paint(state, [](QPainter& g) {
        const QString name = QStringLiteral("Lifetime membership");
        const float em = FitDisplayFontSize(g, name, 40, 300);
        PlaceDisplayText(g, name, em, 60, 80, true);
        PlaceDisplayText(g, QStringLiteral("Monthly"), 28, 60, 200, false);
    });
}

// Measuring alone: what layouts ask before they draw.
void BM_LetteringMeasure(benchmark::State& state) {
    Paint(state, [](QPainter& g) {
        float width = 0;
        benchmark::DoNotOptimize(
            FitDisplayFontSize(g, QStringLiteral("Claim your rewards"), 40, 200));
        benchmark::DoNotOptimize(
            DrawHeadline(g, QStringLiteral("Zones in the pass"), 22, 0, 0, 310, false, &width));
        benchmark::DoNotOptimize(
            DrawDisplayText(g, QStringLiteral("Battle pass"), 30, 0, 0, false, false, 0, 0));
    });
}

BENCHMARK(BM_LetteringHeadlineLarge)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LetteringHeadlineLargeFirstUse)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LetteringHeadlineSmall)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LetteringGoldAndStamped)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LetteringFitAndPlace)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LetteringMeasure)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
