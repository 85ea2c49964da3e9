// Feeds arbitrary bytes to the content document parser and walks what it made with every
// reader, so that sanitizers see each conversion of each parsed value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/content/format_core.h"
#include "window/content/json.h"

namespace {

size_t Walk(const lodestar::Json& v, int depth) {
    size_t n = v.AsString().size() + static_cast<size_t>(v.AsInteger(1) & 1) + v.Truthy();
    n += v.Get("id").Size() + v.At(0).Size();
    for (const auto& item : v.items) n += Walk(item, depth + 1);
    for (const auto& m : v.members) n += Walk(m.value, depth + 1) + m.key.size();
    if (v.kind == lodestar::JsonKind::String) {
        n += static_cast<size_t>(lodestar::ParseDateDays(v.text) & 1);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lodestar::Json value;
    lodestar::ParseContentJson(std::string_view(reinterpret_cast<const char*>(data), size), value);
    volatile size_t sink = Walk(value, 0);
    (void)sink;
    return 0;
}
