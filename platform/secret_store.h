// The stored sign-in's protection: an AES-256-GCM blob whose key lives in the user's Secret
// Service keyring (libsecret), so the file is useless to another user or machine.
//
// Blob layout ("web-signin.bin"): the 4 bytes "TWS1", a 12-byte nonce, the cipher text (as long
// as the plain text), a 16-byte tag; the 4 magic bytes are the associated data. The key is 32
// random bytes kept as a secret of the schema "org.tamblewick.Lodestar.SignIn" with the
// attribute "purpose" = "web-signin", base64 text.
//
// Reading never prompts: a locked keyring, no keyring service or no session bus all count as
// no key, at once (the window thread asks).
#pragma once

#include <string>
#include <string_view>

namespace twplatform {

inline constexpr std::size_t kSignInKeyBytes = 32;

// Decrypts blob into plain (sized once, so no copy is left behind; the caller zeroes it).
// False when the blob is malformed, no key can be read without a prompt, or it does not verify.
bool UnprotectSignInBlob(std::string_view blob, std::string& plain);

// For the test writer: the key from the keyring, made and stored when there is none.
bool LookupOrCreateSignInKey(unsigned char key[kSignInKeyBytes]);
// For the test writer: the blob of plain under key.
std::string ProtectSignInBlob(std::string_view plain, const unsigned char key[kSignInKeyBytes]);

}  // namespace twplatform
