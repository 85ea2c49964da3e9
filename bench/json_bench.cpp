// The content parser against nlohmann-json on the built-in documents and on a generated
// economy document of 5,000 items: time per parse, bytes allocated per parse and bytes the
// parsed value keeps. nlohmann-json is a benchmark-only comparison; the launcher never links it.
//
// TW_CONTENT_DIR may name a folder of content documents to use instead of the built-in copies.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/economy_doc.h"
#include "platform/files.h"
#include "resources/builtin_content.h"
#include "tests/support/content_documents.h"
#include "window/content/json.h"

namespace {

// Total of usable bytes handed out so far. It is only added to, so two reads give what a parse
// allocated, even where it freed the memory again.
std::atomic<long long> gAllocated{0};
// Usable bytes handed out and not yet freed: two reads around a parse give what its value still
// holds.
std::atomic<long long> gLive{0};

}  // namespace

// Replaces the global operator new, so both parsers are counted the same way. The count is the
// block's usable size, which may exceed the request; delete can read the same figure back, so
// freeing a block takes off exactly what it added.
void* operator new(std::size_t size) {
    // malloc may return null for zero bytes, which the next line would take for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const auto usable = static_cast<long long>(malloc_usable_size(p));
    gAllocated += usable;
    gLive += usable;
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size has to be read before free, while the block is still valid.
    gLive -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

std::string Document(int i) {
    if (const char* dir = std::getenv("TW_CONTENT_DIR")) {
        const std::string& name = twtest::kContentDocumentNames[static_cast<size_t>(i)];
        // The fallback works per document: a file that cannot be read gives way to its built-in
        // copy, so a folder may hold only some of them.
        if (auto bytes = twplatform::ReadFileToString(std::filesystem::path(dir) / name)) {
            return *bytes;
        }
    }
    return std::string(twresources::BuiltinContentDocument(i));
}

const std::vector<std::string>& BuiltinDocs() {
    // Built once and kept until exit, because Builtins hands out pointers to these strings.
    static const std::vector<std::string> docs = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 12; ++i) {
            if (i != twtest::kIconPackDocument) out.push_back(Document(i));
        }
        return out;
    }();
    return docs;
}

const std::string& EconomyDoc() {
    static const std::string doc = twbench::GenerateEconomyDocument(5000);
    return doc;
}

template <typename Parse>
void Run(benchmark::State& state, const std::vector<const std::string*>& docs, Parse parse) {
    int64_t bytes = 0;
    for (const std::string* d : docs) bytes += static_cast<int64_t>(d->size());
    long long allocated = 0;
    long long kept = 0;
    for (auto _ : state) {
        const long long a0 = gAllocated.load();
        const long long l0 = gLive.load();
        long long keptNow = 0;
        for (const std::string* d : docs) keptNow += parse(*d, l0);
        // Overwritten, not summed, so the counters show the last iteration's bytes for one pass
        // over all the documents.
        allocated = gAllocated.load() - a0;
        kept = keptNow;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["alloc_bytes"] = static_cast<double>(allocated);
    state.counters["kept_bytes"] = static_cast<double>(kept);
    state.counters["doc_bytes"] = static_cast<double>(bytes);
}

long long ParseLodestar(const std::string& doc, long long) {
    const long long before = gLive.load();
    lodestar::Json value;
    lodestar::ParseContentJson(doc, value);
    benchmark::DoNotOptimize(value);
    // The difference is taken before value is destroyed, so it holds what the parsed tree keeps,
    // without the parser's freed scratch memory.
    return gLive.load() - before;
}

long long ParseNlohmann(const std::string& doc, long long) {
    const long long before = gLive.load();
    // The last argument turns exceptions off: malformed text gives a discarded value instead of
    // ending the benchmark.
    auto value = nlohmann::json::parse(doc, nullptr, false);
    benchmark::DoNotOptimize(value);
    return gLive.load() - before;
}

std::vector<const std::string*> Builtins() {
    std::vector<const std::string*> out;
    for (const auto& d : BuiltinDocs()) out.push_back(&d);
    return out;
}

void BM_Lodestar_Builtin(benchmark::State& s) { Run(s, Builtins(), ParseLodestar); }
void BM_Nlohmann_Builtin(benchmark::State& s) { Run(s, Builtins(), ParseNlohmann); }
void BM_Lodestar_Economy5000(benchmark::State& s) { Run(s, {&EconomyDoc()}, ParseLodestar); }
void BM_Nlohmann_Economy5000(benchmark::State& s) { Run(s, {&EconomyDoc()}, ParseNlohmann); }

BENCHMARK(BM_Lodestar_Builtin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nlohmann_Builtin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lodestar_Economy5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Economy5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
