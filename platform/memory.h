// Handing memory the program no longer uses back to the system.
#pragma once

namespace twplatform {

// Large buffers (1 MiB and more) get pages of their own that go back to the system when they
// are freed, instead of growing the heap for good. Process-wide; safe to call again.
void ReturnLargeBuffersAtOnce();

// Returns the free parts of the heap to the system (glibc keeps them otherwise), so that a
// phase that just dropped large lists does not add their pages to the next phase's peak.
void ReleaseFreeMemory();

}  // namespace twplatform
