// The data pages in the page benchmark: the economy page (empty search, a search, and the rows of
// a generated economy of 5,000 items), an item window, the mod store and the calendar; and the
// economy list's filter and sort on a key change over the 5,000 items.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/economy_doc.h"
#include "bench/pages/page_bench.h"
#include "pages/data/economy_page.h"
#include "window/content/content.h"
#include "window/page_state.h"

namespace {

using namespace lodestar;

// The start-up snapshot, taken before any case changes the content.
ContentPtr BuiltinSnapshot() {
    // Taken on the first call. GeneratedSnapshot copies this one before Use can publish its
    // result, so whichever case runs first, the start-up content is what gets kept.
    static const ContentPtr snapshot = CopyContentSnapshot();
    return snapshot;
}

// The built-in snapshot with a generated economy of 5,000 items and sources for a third of them.
ContentPtr GeneratedSnapshot() {
    static const ContentPtr snapshot = [] {
        // A copy, so replacing three documents below leaves the built-in snapshot as it was for
        // the other cases.
        auto content = std::make_shared<Content>(*BuiltinSnapshot());
        auto set = [&](ContentDoc doc, std::string text) {
            const auto i = static_cast<std::size_t>(doc);
            content->docs[i] = Json{};
            ParseContentJson(text, content->docs[i]);
            // The move comes last because the parse above still reads text.
            content->raw[i] = std::move(text);
        };
        const char* slotNames[] = {"head", "chest", "hands", "legs", "feet", "weapon", "trinket"};
        std::string sources = "{\"items\":{";
        std::string owners = "{\"players\":18000,\"items\":{";
        // Keys are built as in GenerateEconomyDocument, so each entry matches an item: 0 gives
        // "head/0", 3 gives "legs/3", 6 gives "trinket/6". The loop makes 1,667 entries, and as it
        // starts at 0, testing i is enough to leave out the first comma.
        for (int i = 0; i < 5000; i += 3) {
            const std::string key = std::string(slotNames[i % 7]) + "/" + std::to_string(i);
            sources +=
                std::string(i ? "," : "") + "\"" + key +
                "\":{\"lv\":[3,9],\"d\":[[-1,0.0125,0,\"\"]],\"v\":[[0,120,0,[],-1,\"\",0]]}";
            owners +=
                std::string(i ? "," : "") + "\"" + key + "\":[" + std::to_string(i % 90) + ",3]";
        }
        set(ContentDoc::Economy,
            twbench::GenerateEconomyDocument(5000, twbench::EconomyDocShape::Page));
        set(ContentDoc::ItemSources, sources + "}}");
        set(ContentDoc::ItemOwners, owners + "}}");
        return ContentPtr(content);
    }();
    return snapshot;
}

// Page set-ups run inside the timed paint, so content is published only when the case needs a
// different snapshot; repeated paints of one case skip it.
void Use(const ContentPtr& snapshot) {
    if (CopyContentSnapshot() != snapshot) PublishContent(snapshot);
}

void EconomyAt(const ContentPtr& snapshot, const QString& search, float scroll) {
    Use(snapshot);
    EconomyViewState.searchText = search;
    PageScroll(PageId::Economy) = scroll;
}

const twbench::PageBenchCase kEconomyEmpty{"economy/empty-search", PageId::Economy,
                                           [] { EconomyAt(BuiltinSnapshot(), {}, 0); }};
const twbench::PageBenchCase kEconomySearch{"economy/search", PageId::Economy,
                                            [] { EconomyAt(BuiltinSnapshot(), "an", 0); }};
// The large scroll asks for rows far down the generated list instead of those at its top.
const twbench::PageBenchCase kEconomyRows{"economy/5000-items-rows", PageId::Economy,
                                          [] { EconomyAt(GeneratedSnapshot(), {}, 100000); }};
// The page benchmark clears ItemOverlayId before each set-up, so the window does not stay open for
// later cases. The id belongs with the built-in content: in the generated economy, number 81 is
// "feet/81", since 81 % 7 is 4.
const twbench::PageBenchCase kItemWindow{"economy/item-window", PageId::Economy, [] {
                                             EconomyAt(BuiltinSnapshot(), {}, 0);
                                             ItemOverlayId = "eco:weapon/81";
                                         }};
const twbench::PageBenchCase kMods{"mods/all", PageId::Mods, [] {
                                       Use(BuiltinSnapshot());
                                       // The inspector case leaves a source selected, so this case
                                       // clears it itself.
                                       ModStoreViewState.selectedSourceId.clear();
                                   }};
const twbench::PageBenchCase kModsInspector{"mods/inspector", PageId::Mods, [] {
                                                Use(BuiltinSnapshot());
                                                ModStoreViewState.selectedPatchId = "winter-4-2";
                                                ModStoreViewState.selectedSourceId = "lantern-hud";
                                            }};
// Needs no view state, only the built-in content back in case the generated economy was published
// before.
const twbench::PageBenchCase kCalendar{"calendar/month", PageId::Calendar,
                                       [] { Use(BuiltinSnapshot()); }};

// The filter and the stable sort of 5,000 items on every key change (the sort flips each time).
void BM_EconomyFilterSort5000(benchmark::State& state, const char* search) {
    Use(GeneratedSnapshot());
    PinLatestContent();
    // The reset drops any sort or search left by another case; it has to come before the search
    // text is set, or it would wipe it.
    EconomyViewState = {};
    EconomyViewState.searchText = QString::fromUtf8(search);
    for (auto _ : state) {
        // Worth is i * 7919 % 100000 in the generated items, so it does not follow their order:
        // item 12 has 95028 and item 13 has 2947.
        SortByColumn(EconomySortColumn::Worth);
        benchmark::DoNotOptimize(RefreshEconomyList());
    }
    // Read before the reset below replaces the view state, filtered list included.
    state.counters["shown"] = double(EconomyViewState.filtered.size());
    EconomyViewState = {};
    // Puts the built-in content back, so that a benchmark run after this one does not start on the
    // generated items.
    Use(BuiltinSnapshot());
    PinLatestContent();
}
BENCHMARK_CAPTURE(BM_EconomyFilterSort5000, empty_search, "")->Unit(benchmark::kMillisecond);
// Apart from letter case, this text is in the names numbered 12, 120 to 129 and 1200 to 1299: 111
// of the 5,000.
BENCHMARK_CAPTURE(BM_EconomyFilterSort5000, search, "relic no. 12")->Unit(benchmark::kMillisecond);

void BM_EconomySortByName5000(benchmark::State& state) {
    Use(GeneratedSnapshot());
    PinLatestContent();
    EconomyViewState = {};
    for (auto _ : state) {
        // No search is set here. The generated names share their first 19 characters, "Lodestar
        // Relic No. ", and differ only in the number that follows.
        SortByColumn(EconomySortColumn::Name);
        benchmark::DoNotOptimize(RefreshEconomyList());
    }
    EconomyViewState = {};
    Use(BuiltinSnapshot());
    PinLatestContent();
}
BENCHMARK(BM_EconomySortByName5000)->Unit(benchmark::kMillisecond);

}  // namespace
