// A generated economy document of many items, for the benchmarks (json_bench, page_bench).
//
// The parser shape is the one the parser benchmark has always measured; the page shape adds the
// members the economy page filters, sorts and shows (key "slot/number", level, worth, stats and
// the summary of slots), so its items can be filtered, sorted and drawn as real ones.
#pragma once

#include <string>

namespace twbench {

enum class EconomyDocShape { Parser, Page };

inline std::string GenerateEconomyDocument(int count,
                                           EconomyDocShape shape = EconomyDocShape::Parser) {
    const bool page = shape == EconomyDocShape::Page;
    std::string s = "{\"generated\":1792300000,\"currency\":\"zorins\",";
    const char* slotNames[] = {"head", "chest", "hands", "legs", "feet", "weapon", "trinket"};
    if (page) {
        s += "\"summary\":{\"slots\":{";
        for (int k = 0; k < 7; ++k) {
            s +=
                std::string(k ? "," : "") + "\"" + slotNames[k] + "\":" + std::to_string(count / 7);
        }
        s += "}},";
    }
    s += "\"items\":[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ',';
        const std::string n = std::to_string(i);
        const std::string key = page ? std::string(slotNames[i % 7]) + "/" + n : "item_" + n;
        s += "{\"key\":\"" + key + "\",\"name\":\"Lodestar Relic No. " + n +
             "\",\"rarity\":" + std::to_string(i % 5) + ",\"slot\":\"" + slotNames[i % 7] +
             "\",\"price\":" + std::to_string(100 + i * 37 % 90000) +
             ",\"trend\":" + std::to_string((i % 21 - 10) * 0.25) +
             ",\"icon\":\"https://cdn.tamblewick.example/icons%23relic_" + std::to_string(i % 400) +
             "\",\"tradable\":" + (i % 3 ? "true" : "false") + ",\"tags\":[\"drop\",\"season-" +
             std::to_string(i % 9) + "\"],\"history\":[" + std::to_string(i % 50) + "," +
             std::to_string(i % 70) + "," + std::to_string(i % 90) +
             "],\"desc\":\"A relic recovered from the Emberreach caverns. \\u00e9\\n\"";
        if (page) {
            s += ",\"number\":" + n + ",\"level\":" + std::to_string(1 + i % 60) +
                 ",\"worth\":" + std::to_string(i * 7919 % 100000) +
                 ",\"tradeable\":" + (i % 3 ? "true" : "false") +
                 ",\"stats\":{\"Armour\":" + std::to_string(i % 40) +
                 ",\"Wits\":" + std::to_string(i % 13) + "}";
        }
        s += "}";
    }
    s += "]}";
    return s;
}

}  // namespace twbench
