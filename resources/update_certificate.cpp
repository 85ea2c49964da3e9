#include "resources/update_certificate.h"

namespace twresources {
namespace {

// Generated at build time from the certificate the build was configured with.
constexpr unsigned char kCertificate[] = {
#include "update_certificate_der.inc"
};

}  // namespace

std::string_view UpdateCertificateDer() {
    return std::string_view(reinterpret_cast<const char*>(kCertificate), sizeof kCertificate);
}

}  // namespace twresources
