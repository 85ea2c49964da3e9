// Starting the installed game: checks, renderer, ticket, environment, log, watcher, wait.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/worker_messages.h"

namespace twlauncher {

// Starts the game; empty on success, else the whole message to show. withTicket asks the
// window for a sign-in ticket (player jobs); command mode never does.
std::string StartGame(const LauncherOptions& options, bool withTicket);

// Whether a hardware adapter can run the DirectX 12 game; probed once, cached in dx12Support.
bool HasDirectX12Device();

// Setup thread: asks the window for a ticket and waits at most 15 seconds; empty on failure.
Ticket RequestTicket();

// The ticket callback: fulfils the request's promise (once; later calls are ignored).
void DeliverTicket(const std::shared_ptr<std::promise<Ticket>>& promise, const std::string& login,
                   const std::string& ticket);

// The game's environment for a ticket: empty (inherit the launcher's) when login or ticket is
// empty, else the launcher's environment without any "TW_AUTOLOGIN_" entries (any case) plus
// TW_AUTOLOGIN_USER and TW_AUTOLOGIN_TICKET.
std::vector<std::string> BuildGameEnvironment(const Ticket& ticket);

// install folder / "TamblewickDemo" / "Bin" / "x64" / the renderer's executable.
std::string GameExecutablePath(const std::string& installDir, bool dx9);

}  // namespace twlauncher
