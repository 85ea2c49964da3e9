// Cabinets and launchers with a payload for tests: cabinets are made with gcab from entries the
// test names, the installer manifest in the install-marker format, and both appended to the
// built launcher with tw-launcher-image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace twtest {

struct CabinetEntry {
    std::string name;  // the entry name in the cabinet
    std::string bytes;
};

// A cabinet holding the entries in the given order (MSZIP-compressed unless compress is false).
std::string MakeCabinet(const std::vector<CabinetEntry>& entries, bool compress = true);

// The parts of a payload for game files (listed path, "\"-separated -> bytes): rows in folded
// path order named "000000.bin", "000001.bin", ... and the matching cabinet entries.
struct PayloadParts {
    std::string manifest;               // "#build", "#serial", then the rows
    std::vector<CabinetEntry> entries;  // in row order
};
PayloadParts MakePayloadParts(const std::map<std::string, std::string>& files,
                              const std::string& build = "2026.12.1", unsigned serial = 7);

// The game files the tests install by hand (see installed_game.h) plus extraFiles.
std::map<std::string, std::string> StandardGameFiles(
    const std::map<std::string, std::string>& extraFiles = {});

// Writes out = the built launcher + cabinet + manifest + trailer.
void AttachPayload(const std::filesystem::path& out, const std::string& cabinet,
                   const std::string& manifest);

// Marks a cabinet as one of a set continued in a further cabinet (header flag set by hand).
void MarkCabinetSpanned(std::string& cabinet);

}  // namespace twtest
