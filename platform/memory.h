// Handing memory the program no longer uses back to the system.
#pragma once

#include <cstddef>

namespace twplatform {

// Large buffers (4 MiB and more) get pages of their own that go back to the system when they
// are freed, instead of growing the heap for good. Process-wide; safe to call again.
void ReturnLargeBuffersAtOnce();

// Returns the free parts of the heap to the system (glibc keeps them otherwise), so that a
// phase that just dropped large lists does not add their pages to the next phase's peak.
void ReleaseFreeMemory();

// Memory of its own for a buffer that is filled again and again (reading large files ahead),
// aligned to 2 MiB and backed by large pages where the system gives them: filling it then
// takes a page fault per 2 MiB instead of one per 4 KiB, and it goes back to the system in
// one piece when freed. Throws std::bad_alloc.
class IoRegion {
  public:
    IoRegion() = default;
    explicit IoRegion(std::size_t size);
    ~IoRegion();
    IoRegion(IoRegion&& other) noexcept;
    IoRegion& operator=(IoRegion&& other) noexcept;
    IoRegion(const IoRegion&) = delete;
    IoRegion& operator=(const IoRegion&) = delete;

    unsigned char* get() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace twplatform
