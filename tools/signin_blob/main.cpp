// Test-only writer of the stored sign-in ("web-signin.bin"), which the launcher reads but never
// writes: the plain text (a bare token, or {"token": ..., "user": ...}) comes on stdin, the
// key from the user's Secret Service keyring (made there when missing).
//
//   tw-signin-blob OUTPUT-FILE < plain.txt       exit 0 written, 1 no keyring, 2 usage/IO
#include <string.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/secret_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw-signin-blob OUTPUT-FILE < plain.txt\n");
        return 2;
    }
    std::string plain((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    unsigned char key[twplatform::kSignInKeyBytes];
    if (!twplatform::LookupOrCreateSignInKey(key)) {
        std::fprintf(stderr, "tw-signin-blob: no unlocked keyring\n");
        return 1;
    }
    const std::string blob = twplatform::ProtectSignInBlob(plain, key);
    explicit_bzero(key, sizeof key);
    explicit_bzero(plain.data(), plain.size());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(blob.data(), std::streamsize(blob.size()));
    return out && !blob.empty() ? 0 : 2;
}
