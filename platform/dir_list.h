// One listing of a folder's entries with their attributes, without entering subfolders and
// without following links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace twplatform {

struct DirEntryFacts {
    std::string name;        // the entry's name as stored (bytes, usually UTF-8)
    bool directory = false;  // a real directory
    bool link = false;       // a symlink, FIFO, socket or device
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // last modification in 100 ns units since 1601-01-01 UTC
    bool factsKnown = true;       // size and lastWrite were read (see DirFacts::KindOnly)
};

enum class DirFacts {
    Full,      // every entry's attributes are read (one lstat per entry)
    KindOnly,  // the kind comes from the listing itself; size and lastWrite are left unread
               // (factsKnown false) unless the listing cannot tell the kind
};

struct DirListing {
    int startError = 0;  // Windows error number when the listing could not start, else 0
    int stopError = 0;   // Windows error number when it ended early, else 0
};

// Calls onEntry for every entry but "." and "..". An entry that vanishes between the listing
// and its attribute read is skipped; any other failed attribute read ends the listing early.
DirListing ListDirectory(const std::filesystem::path& folder,
                         const std::function<void(const DirEntryFacts&)>& onEntry,
                         DirFacts facts = DirFacts::Full);

// A last-modification time as 100 ns units since 1601-01-01 UTC.
std::uint64_t FileTimeFromTimespec(std::int64_t seconds, long nanoseconds);

}  // namespace twplatform
