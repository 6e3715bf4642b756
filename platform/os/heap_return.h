// How the memory a call used goes back to the system once it is freed.
//
// A video call's sessions hold well over a hundred megabytes at its height
// (camera and codec pictures, the encoder's output pool, the render's
// textures), allocated on threads of their own, and free all of it when
// the call ends. glibc's allocator serves a block of 128 KiB or more from a
// mapping of its own, unmapped again when freed; but each time such a
// block larger than that bound is freed it raises the bound to the block's
// size (up to 32 MiB), and the size above which it trims an arena's free
// top to twice the bound. The first call's end frees the H.264 encoder's
// 12.5 MB output buffers: from then on the pictures of every call come from
// the threads' arenas, which keep what is freed in them (a free top below
// 25 MB is not trimmed, and malloc_trim does not give back a thread
// arena's top). Each new call's threads draw on other arenas, so the
// process's resident memory grows call after call by hundreds of
// megabytes while the bytes in use after each call stay the same.
//
// The layer fixes both bounds at glibc's initial 128 KiB when it starts
// (large blocks then always go back when freed, and a thread arena's free
// top above 128 KiB is trimmed at the free) and gives back the free pages
// inside the arenas when a session has been torn down. Elsewhere (another
// C library; a sanitizer's allocator, which takes no such setting) these
// do nothing.
#ifndef PLATFORM_OS_HEAP_RETURN_H
#define PLATFORM_OS_HEAP_RETURN_H

namespace platform {
namespace os {

// The bounds HoldHeapThresholds fixes: glibc's own initial ones.
constexpr int kHeapThresholdBytes = 128 * 1024;

// Fixes the allocator's mapping and trimming bounds at kHeapThresholdBytes,
// once per process (the first call does it), unless the environment sets
// any of them (HeapThresholdsSetByEnvironment): then the allocator keeps
// the bounds it was given. Any thread; before the threads whose memory it
// concerns start allocating, to have the whole effect.
void HoldHeapThresholds();

// Gives every arena's whole free pages back to the system (malloc_trim).
// Takes each arena's lock in turn for as long as the walk over its free
// blocks lasts (milliseconds after a call): not on a path that runs per
// packet or picture. Any thread.
void ReturnFreedHeap();

// Whether `environment` (a null-terminated list of "NAME=value" entries,
// as `environ`) sets one of the allocator's bounds, by its variable
// (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_, MALLOC_TOP_PAD_,
// MALLOC_MMAP_MAX_) or its tunable in GLIBC_TUNABLES; either way the
// allocator already holds the bounds it was given. A null list sets none.
bool HeapThresholdsSetByEnvironment(const char* const* environment);

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_HEAP_RETURN_H
