/*
 * Turns server downloads into parsed values held in memory: the channel names a build, that
 * build's manifest and signature are fetched through the same session, and a manifest is returned
 * only after its signature, its rows and its match with the channel have passed.
 */
#include "install/update_fetch.h"

#include "install/install_error.h"
#include "resources/update_certificate.h"

namespace twlauncher {

UpdateChannel FetchUpdateChannel(UpdateSession& session, const std::atomic<bool>* cancel) {
    std::string text = DownloadToMemory(session, kChannelName, kChannelMaxBytes, cancel);
    return ParseUpdateChannel(text);
}

UpdateManifest FetchVerifiedManifest(UpdateSession& session, const UpdateChannel& channel,
                                     const std::atomic<bool>* cancel) {
    return FetchVerifiedManifest(session, channel, cancel, twresources::UpdateCertificateDer());
}

UpdateManifest FetchVerifiedManifest(UpdateSession& session, const UpdateChannel& channel,
                                     const std::atomic<bool>* cancel,
                                     std::string_view certificateDer) {
    // Both names come from channel.build, so a channel naming build "b7" leads to the manifest and
    // the signature of "b7".
    std::string text =
        DownloadToMemory(session, ManifestName(channel.build), kManifestMaxBytes, cancel);
    std::string signature =
        DownloadToMemory(session, ManifestSignatureName(channel.build), kSignatureMaxBytes, cancel);
    // The signature guards the bytes exactly as fetched, so it is checked before any parsing.
    if (!VerifyManifestSignature(text, signature, certificateDer)) {
        ThrowRuntimeError(
            "The update manifest signature is invalid. The installed game was not changed.");
    }
    UpdateManifest manifest = ParseUpdateManifest(text);
    // A valid signature does not tell which build was asked for: a signed manifest with serial 41
    // is refused here when the channel says 42.
    EnsureManifestMatchesChannel(manifest, channel);
    return manifest;
}

}  // namespace twlauncher
