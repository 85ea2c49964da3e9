// The update engine's first steps against the server: read the channel, then fetch, check and
// parse the signed manifest of its build. Between the two the engine applies
// EnsureChannelApplies with the installed marker's serial.
#pragma once

#include <atomic>
#include <string_view>

#include "install/download_client.h"
#include "install/update_channel.h"
#include "install/update_manifest.h"

namespace twlauncher {

// Fetches "channel.json" (at most 65,536 bytes) and reads its three values. Throws the download
// client's texts or "The update channel is invalid.".
UpdateChannel FetchUpdateChannel(UpdateSession& session, const std::atomic<bool>* cancel);

// Fetches "manifests/<build>.tsv" (at most 33,554,432 bytes) and its ".sig" (at most 4,096
// bytes), checks the signature with the built-in update certificate, parses the manifest and
// checks it against the channel. Throws the download client's texts, the certificate texts,
// "The update manifest signature is invalid. The installed game was not changed.", the
// manifest texts or "The update manifest does not match the update channel.".
UpdateManifest FetchVerifiedManifest(UpdateSession& session, const UpdateChannel& channel,
                                     const std::atomic<bool>* cancel);

// The same with the key of the given DER certificate.
UpdateManifest FetchVerifiedManifest(UpdateSession& session, const UpdateChannel& channel,
                                     const std::atomic<bool>* cancel,
                                     std::string_view certificateDer);

}  // namespace twlauncher
