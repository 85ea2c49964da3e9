// The content refresh against the update server (the download client's UpdateSession).
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "window/content.h"

namespace lodestar {

// Opens an UpdateSession over the update address (a folder URL ending in "/").
ContentServerOpener UpdateServerOpener();

// RefreshContentFrom over the update server; true when a new snapshot was published.
bool RefreshContent(const std::string& updateAddress, const std::filesystem::path& folder,
                    const std::atomic<bool>* quitting);

}  // namespace lodestar
