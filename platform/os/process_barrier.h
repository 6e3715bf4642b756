// A memory barrier on every thread of the process at once.
//
// For a synchronisation with one frequent side (a per-packet or per-frame
// path that announces what it is about to do and then reads a flag) and
// one rare side (a close that sets the flag and then looks at the
// announcements): with the rare side calling ProcessBarrier between the
// two, the frequent side needs no fence of its own, only the compiler's
// (std::atomic_signal_fence). Where the kernel offers no such barrier, the
// frequent side fences itself (std::atomic_thread_fence), which is always
// correct and only slower. On Linux this is membarrier's private expedited
// command (Linux 4.14 and later), registered for the process on first use.
#ifndef PLATFORM_OS_PROCESS_BARRIER_H
#define PLATFORM_OS_PROCESS_BARRIER_H

namespace platform {
namespace os {

// True when ProcessBarrier can be used. Decided once, on the first call
// (which registers the process); any thread.
bool ProcessBarrierAvailable();

// Returns once every thread of the process has executed a full memory
// barrier since the call began: what a thread stored before its barrier is
// seen by the caller's later loads, and what the caller stored before the
// call by the thread's later loads. Only when ProcessBarrierAvailable().
void ProcessBarrier();

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_PROCESS_BARRIER_H
