#include "platform/memory.h"

#include <malloc.h>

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

}  // namespace twplatform
