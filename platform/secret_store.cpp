/*
 * Encrypts and decrypts a short text with AES-256-GCM under a key held in the desktop keyring.
 * Decrypting checks the blob's shape first, then fetches the key, then verifies and returns the
 * text. Encrypting takes two calls: LookupOrCreateSignInKey yields the key, and ProtectSignInBlob
 * uses it. Both the lookup and the storing of a key first probe the session bus and the keyring
 * service. Nothing is cached between calls, so each decryption of a well-formed blob asks the
 * keyring again.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace twplatform {
namespace {

constexpr char kMagic[4] = {'T', 'W', 'S', '1'};
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

const SecretSchema* Schema() {
    // The attribute table ends at the entry with the null name, which is how libsecret finds its
    // end.
    static const SecretSchema schema = {
        "org.tamblewick.Lodestar.SignIn",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// A session bus that can be reached now; without one, asking would start an autolaunch.
bool HaveSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A set address is accepted as it stands, without connecting; a dead one shows up as a failed
    // g_bus_get_sync later. Without it, the socket "bus" in the runtime folder is where GDBus
    // looks next.
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The Secret Service is running already (asking for it would otherwise start it).
bool SecretServiceRunning() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The bus daemon answers NameHasOwner itself, so asking does not activate the keyring service.
    // The call gives up after 2000 ms, and a missing reply counts as not running.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    bool owned = false;
    if (reply) {
        // g_variant_get writes a gboolean, which is as wide as an int, so the address of a C++
        // bool would not do here.
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // The session connection is shared within the process; this drops only the reference taken
    // above.
    g_object_unref(bus);
    return owned;
}

// Accepts only text that decodes to exactly kSignInKeyBytes bytes (32 bytes are 44 base64
// characters). On failure key is left untouched, and the decoded copy is wiped before it is freed
// either way.
bool DecodeKey(const char* text, unsigned char key[kSignInKeyBytes]) {
    gsize n = 0;
    guchar* raw = g_base64_decode(text, &n);
    const bool ok = raw && n == kSignInKeyBytes;
    if (ok) memcpy(key, raw, kSignInKeyBytes);
    if (raw) {
        explicit_bzero(raw, n);
        g_free(raw);
    }
    return ok;
}

// The key of an unlocked item; a locked collection is never unlocked (that would prompt).
bool LookupKey(unsigned char key[kSignInKeyBytes]) {
    if (!HaveSessionBus() || !SecretServiceRunning()) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    // The table has no free functions because its key and value are string literals.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>("web-signin"));
    // Without SECRET_SEARCH_UNLOCK in the flags, a locked item comes back still locked and the
    // loop below skips it. SECRET_SEARCH_LOAD_SECRETS fetches the secrets along with the items.
    GList* items = secret_service_search_sync(service, Schema(), attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    g_hash_table_unref(attributes);
    bool found = false;
    for (GList* i = items; i && !found; i = i->next) {
        auto* item = static_cast<SecretItem*>(i->data);
        if (secret_item_get_locked(item)) continue;
        SecretValue* value = secret_item_get_secret(item);
        if (!value) continue;
        gsize n = 0;
        const gchar* text = secret_value_get(value, &n);
        if (text) {
            // The secret comes with a length and need not end in a null, which g_base64_decode
            // relies on; the string copy supplies it and is wiped after use.
            std::string copy(text, n);
            found = DecodeKey(copy.c_str(), key);
            explicit_bzero(copy.data(), copy.size());
        }
        secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    g_clear_error(&error);
    g_object_unref(service);
    return found;
}

}  // namespace

bool UnprotectSignInBlob(std::string_view blob, std::string& plain) {
    plain.clear();
    // The smallest accepted blob is 4 + 12 + 16 = 32 bytes, with no cipher text. The size test
    // must come first: it keeps memcmp inside the blob and the subtraction for cipherLen from
    // wrapping below zero. A blob of 100 bytes has 68 bytes of cipher text.
    if (blob.size() < sizeof kMagic + kNonce + kTag || memcmp(blob.data(), kMagic, 4) != 0) {
        return false;
    }
    unsigned char key[kSignInKeyBytes];
    if (!LookupKey(key)) return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + 4);
    const auto* cipher = nonce + kNonce;
    const std::size_t cipherLen = blob.size() - 4 - kNonce - kTag;
    unsigned char tag[kTag];
    memcpy(tag, cipher + cipherLen, kTag);
    plain.resize(cipherLen);
    bool ok = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    // The order matters: the nonce length is set before the nonce, the associated data (null
    // output) goes in before the cipher text, and the tag is set before EVP_DecryptFinal_ex, which
    // compares it. A wrong key or a changed byte makes that last call fail.
    if (ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic), 4) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                          int(cipherLen)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTag), tag) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1) {
        ok = true;
    }
    EVP_CIPHER_CTX_free(ctx);
    explicit_bzero(key, sizeof key);
    // EVP_DecryptUpdate has already written text into plain before the tag is checked, so
    // unverified bytes must be wiped rather than handed back.
    if (!ok) {
        explicit_bzero(plain.data(), plain.size());
        plain.clear();
    }
    return ok;
}

bool LookupOrCreateSignInKey(unsigned char key[kSignInKeyBytes]) {
    if (LookupKey(key)) return true;
    // LookupKey answers false for an unreachable keyring as well as for a missing key, so the
    // probes are repeated before a key is made. The contents of key count only when this method
    // returns true: a failed store leaves random bytes in it that no keyring holds.
    if (!HaveSessionBus() || !SecretServiceRunning()) return false;
    if (RAND_bytes(key, int(kSignInKeyBytes)) != 1) return false;
    gchar* text = g_base64_encode(key, kSignInKeyBytes);
    GError* error = nullptr;
    // The attribute pair must match the one LookupKey searches for, or the stored key would not be
    // found again.
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "Tamblewick Lodestar sign-in", text, nullptr, &error,
        "purpose", "web-signin", nullptr);
    explicit_bzero(text, strlen(text));
    g_free(text);
    g_clear_error(&error);
    return stored;
}

// Builds magic, nonce, cipher text and tag in the order UnprotectSignInBlob reads them, so 100
// bytes of plain text give a blob of 132. A failure gives an empty string, which no success can,
// as a finished blob has at least 32 bytes.
std::string ProtectSignInBlob(std::string_view plain, const unsigned char key[kSignInKeyBytes]) {
    std::string out(kMagic, 4);
    unsigned char nonce[kNonce];
    // Each blob needs a fresh nonce: GCM loses both its secrecy and its integrity when one repeats
    // under the same key.
    if (RAND_bytes(nonce, int(kNonce)) != 1) return {};
    out.append(reinterpret_cast<const char*>(nonce), kNonce);
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTag];
    int len = 0, fin = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic), 4) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + len, &fin) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out += cipher;
    out.append(reinterpret_cast<const char*>(tag), kTag);
    return out;
}

}  // namespace twplatform
