#pragma once
// Start-up reads a large account's rows into some 100 MB of fresh heap. In
// the usual 4 KB pages that is about 25,000 page faults, which cost as much
// as the reading itself; in 2 MB pages it is a few dozen. Where the system
// offers transparent huge pages on request (Linux with glibc), the heap the
// start fills and the big buffers it reads into ask for them. Elsewhere
// these calls do nothing.

#include <cstddef>

namespace platform {

// From now until endStartupHeap(), the heap grows in large steps whose
// pages are huge. Called once, before the rows are read; later calls do
// nothing.
void beginStartupHeap();

// The heap grows and shrinks in the allocator's usual steps again; what the
// start left unused is given back to the system on the next trim.
void endStartupHeap();

// Asks for huge pages under a large buffer that is about to be filled.
void adviseHugePages(void* data, std::size_t size);

}  // namespace platform
