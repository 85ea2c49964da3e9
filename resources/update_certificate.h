// The update certificate built into the launcher: a DER X.509 certificate whose RSA public key
// checks the signatures of update manifests. Chosen at build time (TW_UPDATE_CERT).
#pragma once

#include <string_view>

namespace twresources {

// The certificate's DER bytes; empty when the build carries none.
std::string_view UpdateCertificateDer();

}  // namespace twresources
