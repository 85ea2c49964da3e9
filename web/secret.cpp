/*
 * Keeps secrets from lingering in memory by zeroing string buffers before they are released or
 * reused. SecretString does this by itself when moved or destroyed; the Wipe functions do it on
 * request.
 */
#include "web/secret.h"

#include <string.h>

#include "platform/text.h"

namespace checkout {

void ZeroMemory(void* p, std::size_t bytes) {
    // explicit_bzero is used because a plain memset before a release may be optimised away.
    if (p && bytes) explicit_bzero(p, bytes);
}

SecretString::SecretString(SecretString&& other) noexcept : SecretStringBase(std::move(other)) {
    // Moving a short string copies it out of the object's inline buffer, so the source still holds
    // the characters.
    ZeroMemory(other.data(), other.capacity());
    other.clear();
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        ZeroMemory(data(), capacity());
        SecretStringBase::operator=(std::move(other));
        ZeroMemory(other.data(), other.capacity());
        other.clear();
    }
    return *this;
}

SecretString::~SecretString() { ZeroMemory(data(), capacity()); }

void WipeSecretString(SecretString& s) {
    ZeroMemory(s.data(), s.capacity());
    s.clear();
}

void WipeSecretString(std::string& s) {
    ZeroMemory(s.data(), s.capacity());
    s.clear();
}

void WipeSharedText(QString& text) {
    // Static texts (literals) have no heap block and are not secrets.
    if (text.data_ptr().d_ptr() && text.size() > 0) {
        // constData() does not detach, so the zeros reach every QString sharing this block.
        ZeroMemory(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    }
    text = QString();
}

SecretString SecretUtf8(const QString& text) {
    SecretString out;
    // A UTF-16 unit needs at most three UTF-8 bytes, so appending never reallocates and leaves no
    // old copy.
    out.reserve(std::size_t(text.size()) * 3);
    twplatform::AppendUtf16AsUtf8(
        out, std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                 std::size_t(text.size())));
    return out;
}

}  // namespace checkout
