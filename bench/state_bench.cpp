// The update's state documents at the size of a large build (20,000 files; TW_BENCH_FILES
// changes it): parsing the signed manifest, the install marker and the stamps file, all of it
// and only the executable folder's stamps. These are the parts of an up-to-date check that
// touch neither the network nor the game's files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_rules.h"
#include "install/update_manifest.h"

namespace {

using namespace twlauncher;

std::size_t FileCount() {
    const char* text = std::getenv("TW_BENCH_FILES");
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : 20000;
}

std::string FakeSha(std::size_t k) {
    static const char* kHex = "0123456789abcdef";
    std::string s(64, '0');
    std::uint64_t v = k * 2654435761u + 12345;
    for (char& c : s) {
        v = v * 6364136223846793005ull + 1442695040888963407ull;
        c = kHex[(v >> 59) & 15];
    }
    return s;
}

std::string ListedPath(std::size_t k) {
    static const char* kRequired[] = {"TamblewickLodestar.exe", "d3dx9_42.dll",
                                      "d3dcompiler_42.dll", "d3dcompiler_47.dll"};
    if (k < 4) return std::string("TamblewickDemo\\Bin\\x64\\") + kRequired[k];
    char buf[96];
    std::snprintf(buf, sizeof buf, "TamblewickDemo\\Data\\d%03zu\\f%05zu.bin", k / 500, k);
    return buf;
}

struct Documents {
    std::string manifest;
    std::string marker;
    std::string stamps;
};

const Documents& Docs() {
    static const Documents docs = [] {
        Documents d;
        const std::size_t count = FileCount();
        d.manifest.append(kManifestHeader).append("\nbuild\tbench-1\nserial\t1\n");
        d.manifest.append("launcher\t").append(FakeSha(999999999)).append("\t5000000\n");
        std::vector<ManifestFile> files;
        for (std::size_t k = 0; k < count; ++k) {
            files.push_back(ManifestFile{ListedPath(k), FakeSha(k), 4096});
            d.manifest.append("file\t").append(files.back().sha256).append("\t4096\t");
            d.manifest.append(files.back().path).append("\n");
        }
        const UpdateManifest parsed = ParseUpdateManifest(d.manifest);
        std::vector<const ManifestFile*> rows;
        for (const auto& [key, file] : parsed.files) {
            rows.push_back(&file);
            d.stamps.append(file.sha256).append("\t4096\t133795000000000000\t");
            d.stamps.append(key).append("\n");
        }
        d.marker = ComposeInstallMarker(parsed.build, parsed.serial, parsed.launcherSha256, rows);
        return d;
    }();
    return docs;
}

void BM_ParseUpdateManifest(benchmark::State& state) {
    const Documents& d = Docs();
    for (auto _ : state) benchmark::DoNotOptimize(ParseUpdateManifest(d.manifest));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.manifest.size()));
}
BENCHMARK(BM_ParseUpdateManifest)->Unit(benchmark::kMillisecond);

// The whole marker; every row checked but only the headers kept (the installed build); or
// only the executable folder's rows kept (the quick verification).
void BM_ParseInstallMarker(benchmark::State& state, MarkerRows keep) {
    const Documents& d = Docs();
    for (auto _ : state) {
        InstallManifest marker;
        ParseInstallManifest(marker, d.marker, keep);
        benchmark::DoNotOptimize(marker);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.marker.size()));
}
BENCHMARK_CAPTURE(BM_ParseInstallMarker, AllRows, MarkerRows::All())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseInstallMarker, NoRows, MarkerRows::None())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseInstallMarker, ExecutableFolderRows,
                  MarkerRows::Below("tamblewickdemo\\bin\\x64\\"))
    ->Unit(benchmark::kMillisecond);

// The whole stamps file, and only the executable folder's stamps.
void BM_ParseStamps(benchmark::State& state, std::string_view prefix) {
    const Documents& d = Docs();
    for (auto _ : state) benchmark::DoNotOptimize(ParseStamps(d.stamps, prefix));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.stamps.size()));
}
BENCHMARK_CAPTURE(BM_ParseStamps, All, std::string_view())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseStamps, ExecutableFolder, std::string_view("tamblewickdemo\\bin\\x64\\"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
