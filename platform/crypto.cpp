/*
 * Hashes data with SHA-256, checks RSA signatures against a certificate's key and draws random
 * bytes through OpenSSL. A digest object records at construction whether it could be set up;
 * Update then feeds its context, Final closes it, and a failed step makes it refuse further ones.
 * The one-shot hash and the signature check both run through that object, the first turning a
 * failure into an exception, the second into a result code. The fetched algorithm is shared by all
 * threads through an atomic pointer.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <atomic>
#include <climits>
#include <memory>
#include <stdexcept>

namespace twplatform {
namespace {

// The header keeps both pointers as void* and so needs no OpenSSL include; these casts restore the
// types.
EVP_MD* Md(void* p) { return static_cast<EVP_MD*>(p); }
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// Fetched once for the process: a fetch looks the algorithm up under the library's store lock,
// which the hashing threads would otherwise take for every small file. A failed fetch is
// tried again by the next digest.
EVP_MD* SharedSha256() {
    static std::atomic<EVP_MD*> shared{nullptr};
    EVP_MD* md = shared.load(std::memory_order_acquire);
    if (md != nullptr) return md;
    md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) return nullptr;
    EVP_MD* expected = nullptr;
    // Two threads can both find the pointer null and both fetch. The exchange lets one store win;
    // the loser gets the winner's pointer in expected, so the process keeps a single object, which
    // is not freed.
    if (!shared.compare_exchange_strong(expected, md, std::memory_order_acq_rel)) {
        EVP_MD_free(md);  // another thread stored its fetch first
        return expected;
    }
    return md;
}

}  // namespace

Sha256::Sha256() {
    md_ = SharedSha256();
    if (!md_) {
        status_ = Status::Unavailable;
        return;
    }
    ctx_ = EVP_MD_CTX_new();
    if (!ctx_ || EVP_DigestInit_ex2(Ctx(ctx_), Md(md_), nullptr) != 1) {
        status_ = Status::InitFailed;
        return;
    }
    status_ = Status::Ok;
}

// A null context is accepted, which covers a setup that stopped early. md_ is left alone because
// other digests share it.
Sha256::~Sha256() { EVP_MD_CTX_free(Ctx(ctx_)); }

bool Sha256::Update(const void* data, std::size_t size) {
    if (status_ != Status::Ok || !usable_) return false;
    // An empty string_view may carry a null pointer, so it is not passed on.
    if (size == 0) return true;
    if (EVP_DigestUpdate(Ctx(ctx_), data, size) != 1) {
        usable_ = false;
        return false;
    }
    return true;
}

bool Sha256::Final(std::array<std::uint8_t, 32>& digest) {
    if (status_ != Status::Ok || !usable_) return false;
    unsigned int len = 0;
    bool ok = EVP_DigestFinal_ex(Ctx(ctx_), digest.data(), &len) == 1 && len == digest.size();
    // A finished context takes no more data.
    usable_ = false;
    return ok;
}

std::string Sha256::FinalHex() {
    std::array<std::uint8_t, 32> digest{};
    // An empty string can only mean failure, since a finished digest gives 64 digits.
    if (!Final(digest)) return {};
    return HexLower(digest.data(), digest.size());
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    std::string hex;
    if (sha.Update(bytes)) hex = sha.FinalHex();
    if (hex.empty()) throw std::runtime_error("SHA-256 is unavailable.");
    return hex;
}

std::string HexLower(const void* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.resize(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // Byte 0xA7 gives 'a' from the high half, then '7' from the low half.
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 0x0F];
    }
    return out;
}

SignatureCheck VerifyRsaSha256Certificate(std::string_view certificateDer, std::string_view data,
                                          std::string_view signature) {
    // d2i_X509 takes its length as a long, so a larger size must be refused before the cast.
    if (certificateDer.empty() || certificateDer.size() > LONG_MAX)
        return SignatureCheck::CertificateInvalid;
    // d2i_X509 advances the pointer it is given, hence a local one.
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.data());
    std::unique_ptr<X509, X509Free> cert(
        d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
    if (!cert) return SignatureCheck::CertificateInvalid;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(X509_get_pubkey(cert.get()));
    if (!key) return SignatureCheck::CertificateInvalid;

    std::array<std::uint8_t, 32> digest{};
    {
        Sha256 sha;
        if (!sha.Update(data) || !sha.Final(digest)) return SignatureCheck::HashUnavailable;
    }

    if (signature.empty()) return SignatureCheck::Invalid;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // EVP_PKEY_verify receives the finished digest, not the data, so the context must be told both
    // the padding and which hash made it.
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
        // A key that cannot do RSA PKCS#1 v1.5 verifies nothing.
        return SignatureCheck::Invalid;
    }
    int rc = EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), digest.data(), digest.size());
    // A mismatch returns 0 and other errors a negative number; only 1 counts as verified.
    return rc == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

bool RandomBytes(void* out, std::size_t size) {
    if (size == 0) return true;
    if (size > INT_MAX) return false;
    return RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

}  // namespace twplatform
