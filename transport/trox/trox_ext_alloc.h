// Optional external allocation hooks of the transport library.
//
// The host may hand the library an allocator and a releaser at start-up
// (TroxInit); packet buffers then come from them. Both must be set for
// either to be used; with one missing the ordinary allocator serves.
// Set once per process before the first connection.
#ifndef TRANSPORT_TROX_TROX_EXT_ALLOC_H
#define TRANSPORT_TROX_TROX_EXT_ALLOC_H

#include <cstddef>

typedef void* (*TroxMallocFunc)(size_t size);
typedef void (*TroxFreeFunc)(void* ptr);

// Stores both hooks (either may be null). Any thread; takes effect for
// allocations made afterwards.
void TroxSetExtAllocator(TroxMallocFunc mallocFunc, TroxFreeFunc freeFunc);

namespace trox {

// True when both hooks are set.
bool ExtAllocEnabled();

// The releaser hook in force now (null without one). A block is given back
// to the releaser that was in force when it was made, so hooks changed while
// buffers live (a second start-up, a test) never lose or mismatch them.
TroxFreeFunc ExtFreeFunc();

// The allocator hook's result for `size`, or null without an allocator.
void* ExtMalloc(size_t size);

// Hands `ptr` to the releaser hook; nothing without one.
void ExtFree(void* ptr);

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_EXT_ALLOC_H
