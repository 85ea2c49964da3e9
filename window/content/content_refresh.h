// The content refresh against the update server (the download client's UpdateSession).
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "core/window_services.h"
#include "window/content/content.h"

namespace lodestar {

// Opens an UpdateSession over the update address (a folder URL ending in "/").
ContentServerOpener UpdateServerOpener();

// RefreshContentFrom over the update server; true when a new snapshot was published.
bool RefreshContent(const std::string& updateAddress, const std::filesystem::path& folder,
                    const std::atomic<bool>* quitting);

// Registers the content's part of the core's window services: the refreshing flag
// (SetRefreshingAndCheckStale) and RefreshContent, which the core's content job runs on its
// thread (never with "--no-update") before it posts WM_CONTENT_REFRESHED. The window's handler
// of that record calls HandleContentRefreshed.
void RegisterContentWindowServices(twlauncher::WindowServices& services);

}  // namespace lodestar
