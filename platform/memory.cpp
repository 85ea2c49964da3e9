#include "platform/memory.h"

#include <malloc.h>

namespace twplatform {

void ReturnLargeBuffersAtOnce() {
    // A fixed threshold also stops glibc from raising it after the first large free.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace twplatform
