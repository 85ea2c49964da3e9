// Secrets of the web window (the stored sign-in token, the sign-in post body, the game ticket
// and the page texts that carry them): one buffer each, owned by its holder and overwritten
// with zeros before the memory goes back, growth included.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace checkout {

// An allocator that zeroes every buffer it frees, so a string that grows leaves no copy.
template <typename T>
struct ZeroingAllocator {
    using value_type = T;
    ZeroingAllocator() = default;
    template <typename U>
    ZeroingAllocator(const ZeroingAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n);
    bool operator==(const ZeroingAllocator&) const { return true; }
};

void ZeroMemory(void* p, std::size_t bytes);

template <typename T>
void ZeroingAllocator<T>::deallocate(T* p, std::size_t n) {
    ZeroMemory(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
}

using SecretStringBase = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;

// A byte string whose every buffer is zeroed when freed or when the string dies (the short
// buffer inside the object included).
class SecretString : public SecretStringBase {
  public:
    using SecretStringBase::SecretStringBase;
    SecretString() = default;
    SecretString(std::string_view text) : SecretStringBase(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString& operator=(const SecretString&) = default;
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();
    std::string_view view() const { return std::string_view(data(), size()); }
};

// Overwrites every byte with zero and empties the string.
void WipeSecretString(SecretString& s);
void WipeSecretString(std::string& s);

// Overwrites the characters of a text in place, without detaching it: every holder of the
// shared buffer sees zeros (a detaching write would zero only a fresh copy). Empties it.
void WipeSharedText(QString& text);

// UTF-16 to UTF-8 straight into a secret buffer.
SecretString SecretUtf8(const QString& text);

}  // namespace checkout
