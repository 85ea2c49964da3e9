#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace twplatform {

void ReturnLargeBuffersAtOnce() {
    // A fixed threshold also stops glibc from raising it after the first large free. Work
    // buffers of 1 MiB (hashing, copying) stay below it and are reused from the heap.
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // Fixing it also fixes the trim threshold at its small default, and each worker's heap
    // would then give its pages back and fault them in again for every file it hashes.
    // Freed heap memory goes back only when a phase ends (ReleaseFreeMemory).
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

namespace {

constexpr std::size_t kLargePage = 2u << 20;

}  // namespace

IoRegion::IoRegion(std::size_t size) {
    if (size == 0) return;
    const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    // Mapped with room to spare, then cut down to the aligned part.
    const std::size_t mapped = rounded + kLargePage;
    void* start =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (first + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned != first) ::munmap(start, aligned - first);
    const std::size_t after = first + mapped - (aligned + rounded);
    if (after != 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), after);
    data_ = reinterpret_cast<unsigned char*>(aligned);
    size_ = rounded;
    ::madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without large pages it works as well
}

IoRegion::~IoRegion() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

IoRegion::IoRegion(IoRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

IoRegion& IoRegion::operator=(IoRegion&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace twplatform
