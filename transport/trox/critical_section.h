// Locks of the transport library.
//
// CriticalSection is the recursive mutex that guards packet reference counts
// (one per stream slot, owned by the connection's packet pool) and the pool's
// own lists; recursion lets a thread that already holds its stream's lock take
// another packet reference. RwLock guards the connection's stream table:
// packet input and processing share it, stream creation and deletion take it
// exclusively. Both are the transport's names over the product's one lock
// family (support/thread/rtc_lock.h).
#ifndef TRANSPORT_TROX_CRITICAL_SECTION_H
#define TRANSPORT_TROX_CRITICAL_SECTION_H

#include "support/thread/rtc_lock.h"

// A recursive mutex. Any thread may lock it; the locking thread unlocks it.
class CriticalSection {
 public:
  CriticalSection() = default;
  virtual ~CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  virtual void Lock() { mutex_.Lock(); }
  virtual void Unlock() { mutex_.Unlock(); }

 private:
  rtc_thread::RecursiveMutex mutex_;
};

// Holds one CriticalSection for its own lifetime. A null section is allowed
// and makes the holder do nothing.
using CriticalSectionLock = rtc_thread::LockHold<CriticalSection>;

namespace trox {

// A read-write lock with default attributes, held for a scope by the guards.
using RwLock = rtc_thread::RwLock;
using ReadLockGuard = rtc_thread::SharedHold;
using WriteLockGuard = rtc_thread::ExclusiveHold;

}  // namespace trox

#endif  // TRANSPORT_TROX_CRITICAL_SECTION_H
