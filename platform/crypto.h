// SHA-256, RSA signature checks against a certificate's key, and random bytes (OpenSSL 3 EVP).
//
//   Sha256                       streaming digest: Update() any number of times, then Final
//   Sha256Hex                    one-shot digest of a byte string as 64 lower-case hex digits
//   HexLower                     bytes as lower-case hex, two digits per byte, high half first
//   VerifyRsaSha256Certificate   RSA PKCS#1 v1.5 / SHA-256 check with a DER X.509 certificate
//   RandomBytes                  bytes from the system's cryptographic generator
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace twplatform {

// Streaming SHA-256. Failures are reported, never thrown, so that callers can give each
// its own sentence: status() after construction tells whether the digest could be set up,
// Update() and Final() return false when a step fails.
class Sha256 {
  public:
    enum class Status {
        Ok,           // ready for Update()
        Unavailable,  // the SHA-256 algorithm could not be loaded
        InitFailed,   // the digest context could not be created or started
    };

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    Status status() const { return status_; }

    // Adds bytes to the digest; false when the digest is not usable or the step fails.
    bool Update(const void* data, std::size_t size);
    bool Update(std::string_view bytes) { return Update(bytes.data(), bytes.size()); }

    // Ends the digest. false when it is not usable or the step fails. One call per object.
    bool Final(std::array<std::uint8_t, 32>& digest);

    // Ends the digest as 64 lower-case hex digits; empty on failure.
    std::string FinalHex();

  private:
    Status status_ = Status::Unavailable;
    bool usable_ = true;   // false after a failed step or after Final
    void* md_ = nullptr;   // EVP_MD*, shared by every digest of the process
    void* ctx_ = nullptr;  // EVP_MD_CTX*
};

// The SHA-256 of bytes as 64 lower-case hex digits. Throws std::runtime_error
// ("SHA-256 is unavailable.") when the digest cannot be computed.
std::string Sha256Hex(std::string_view bytes);

// Lower-case hex of bytes ("0123456789abcdef"), two digits per byte, high half first.
std::string HexLower(const void* data, std::size_t size);

enum class SignatureCheck {
    Valid,               // the signature verifies with the certificate's public key
    Invalid,             // empty, malformed or not made by the matching private key
    CertificateInvalid,  // the certificate or its public key cannot be decoded
    HashUnavailable,     // SHA-256 could not be computed
};

// Checks an RSA signature with PKCS#1 v1.5 padding over the SHA-256 of data, with the public
// key of a DER X.509 certificate. Only the key is used: dates, issuer and usage are ignored
// and no chain is built. The order of checks is certificate, digest, then signature.
SignatureCheck VerifyRsaSha256Certificate(std::string_view certificateDer, std::string_view data,
                                          std::string_view signature);

// Fills out with size bytes from the system's cryptographic generator; false on failure.
bool RandomBytes(void* out, std::size_t size);

}  // namespace twplatform
